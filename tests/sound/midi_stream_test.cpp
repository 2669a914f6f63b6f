// Music streams with a real device's arrangement: refills on the streaming
// thread while another thread mixes (the audio callback), watched by the
// thread sanitizer; the callback's mixing of a MIDI stream allocates
// nothing; and the end of a single play reported through the sound state.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <thread>

#include "alloc_counter.h"
#include "midi_maker.h"
#include "sound/midi_source.h"
#include "sound/sound_state.h"

namespace tarv {
namespace {

std::unique_ptr<MidiSynth> small_synth() {
    std::error_code ec;
    std::string sf = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!std::filesystem::exists(sf, ec)) sf = find_soundfont("");
    std::string error;
    auto s = MidiSynth::open(sf, error);
    EXPECT_NE(s, nullptr) << error;
    return s;
}

std::unique_ptr<MediaStream> midi_stream(MidiSynth& synth, std::vector<uint8_t> file, bool loop,
                                         uint32_t id) {
    return std::make_unique<MediaStream>(
        std::make_unique<MidiSource>(*parse_midi(file, Mixer::kRate), synth, loop),
        MixerLine::synthesizer, id);
}

TEST(MusicStreams, MixingAMidiStreamAllocatesNothing) {
    auto synth = small_synth();
    SoundState sound;
    auto stream = midi_stream(*synth, midi_test::dense_song(2), true, 1);
    sound.start_stream(*stream);
    std::vector<int16_t> out(1024 * 2);
    // The counter sees what this thread allocates.
    alloc_counter::start();
    ::operator delete(::operator new(16));
    ASSERT_EQ(alloc_counter::stop(), 1);
    int allocations = 0;
    for (int k = 0; k < 40; ++k) {
        alloc_counter::start();
        sound.mixer.mix(out.data(), 1024);  // what the audio callback does
        allocations += alloc_counter::stop();
        stream->refill();  // the streaming side's work, which may allocate
    }
    EXPECT_EQ(allocations, 0);
    sound.stop_stream(*stream);
}

TEST(MusicStreams, ThreadedRefillsPlayMusicAndReportItsEnd) {
    auto synth = small_synth();
    SoundState sound;
    sound.start_output(true);
    auto stream = midi_stream(*synth, midi_test::one_note_song(150, 300), false, 42);
    sound.start_stream(*stream);
    std::vector<int16_t> out;
    std::thread device([&] {
        std::vector<int16_t> piece(2205 * 2);
        for (int k = 0; k < 40; ++k) {  // 2 s of sound
            sound.mixer.mix(piece.data(), 2205);
            out.insert(out.end(), piece.begin(), piece.end());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // The script thread meanwhile takes end reports as the message pump does;
    // the player's record says device 42 is open.
    sound.midi.device = 42;
    bool closed = false;
    for (int k = 0; k < 200 && !closed; ++k) {
        sound.deliver_stream_ends();
        closed = sound.midi.device == 0;
        if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    device.join();
    EXPECT_TRUE(closed);
    double energy = 0;
    for (size_t i = 0; i < std::min<size_t>(out.size(), 44100); ++i) energy += std::abs(out[i]);
    EXPECT_GT(energy, 0.0);
    sound.stop_stream(*stream);
    sound.shut_down();
}

}  // namespace
}  // namespace tarv
