#include "demo_sounds.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "common/wav_writer.h"
#include "encoders/ogg_encoder.h"

namespace demo {

namespace {

constexpr double kTwoPi = 6.283185307179586;

double note_hz(int midi_note) {
    return 440.0 * std::pow(2.0, (midi_note - 69) / 12.0);
}

// Adds a plucked note (fast attack, exponential decay) to a stereo buffer,
// placed at `pan` (-1 left … 1 right).
void pluck(std::vector<float>& out, long start, long length, int midi_note, double level,
           double pan) {
    const double hz = note_hz(midi_note);
    const long frames = long(out.size() / 2);
    const double left = level * std::sqrt(0.5 * (1.0 - pan));
    const double right = level * std::sqrt(0.5 * (1.0 + pan));
    for (long i = 0; i < length && start + i < frames; ++i) {
        const double t = double(i) / kMusicRate;
        const double attack = std::min(1.0, t * 200.0);
        const double release = std::min(1.0, double(length - i) / 400.0);
        const double envelope = attack * release * std::exp(-3.0 * t);
        const double wave = std::sin(kTwoPi * hz * t) + 0.3 * std::sin(2.0 * kTwoPi * hz * t);
        out[size_t(start + i) * 2] += float(left * envelope * wave);
        out[size_t(start + i) * 2 + 1] += float(right * envelope * wave);
    }
}

// Two seconds of a rising arpeggio, then four chords of two seconds each with
// a melody over them. The loop body ends where it began harmonically so the
// jump back is not heard as a seam; every note of the loop body ends inside it.
std::vector<float> music() {
    const long total = kMusicLoopStart + kMusicLoopLength;
    std::vector<float> out(size_t(total) * 2, 0.0f);
    const long eighth = kMusicRate / 4;
    const int intro[8] = {60, 64, 67, 72, 64, 67, 72, 76};
    for (int k = 0; k < 8; ++k) pluck(out, k * eighth, eighth * 2, intro[k], 0.18, -0.3 + 0.08 * k);

    const int chords[4][3] = {{48, 55, 64}, {45, 52, 60}, {41, 48, 57}, {43, 50, 59}};
    const int melody[4][4] = {
        {72, 76, 79, 76}, {72, 69, 72, 76}, {77, 76, 72, 69}, {71, 74, 79, 74}};
    for (int bar = 0; bar < 4; ++bar) {
        const long at = kMusicLoopStart + bar * 2 * kMusicRate;
        for (int v = 0; v < 3; ++v)
            pluck(out, at, 2 * kMusicRate, chords[bar][v], 0.12, -0.4 + 0.4 * v);
        for (int k = 0; k < 4; ++k)
            pluck(out, at + k * 2 * eighth, 2 * eighth, melody[bar][k], 0.16, 0.3);
    }
    return out;
}

// A 60 ms click at 22050 Hz mono, so the one-shot channel converts rate and
// channel count on its way to the output.
std::vector<int16_t> click() {
    constexpr int kRate = 22050;
    std::vector<int16_t> out(kRate * 6 / 100);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        const double v = std::sin(kTwoPi * 1400.0 * t) * std::exp(-60.0 * t);
        out[i] = int16_t(std::lround(v * 20000.0));
    }
    return out;
}

bool write_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace

bool write_sounds(const std::filesystem::path& dir) {
    tarv::OggEncodeOptions options;
    options.channels = 2;
    options.rate = kMusicRate;
    options.quality = 0.3f;
    options.comments = {{"TITLE", "Tarv demo"},
                        {"LOOPSTART", std::to_string(kMusicLoopStart)},
                        {"LOOPLENGTH", std::to_string(kMusicLoopLength)}};
    const std::vector<int16_t> blip = click();
    return write_bytes(dir / "music.ogg", tarv::encode_ogg(music(), options)) &&
           write_bytes(dir / "click.wav", tarv::encode_wav(blip.data(), blip.size(), 22050, 1));
}

}  // namespace demo
