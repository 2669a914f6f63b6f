// WAVE files made in memory for the sound tests, and a mixing helper.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "sound/mixer.h"

namespace tarv::sound_test {

inline void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
inline void tag(std::vector<uint8_t>& b, const char* t) {
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(t[k]));
}

// A RIFF WAVE file holding `samples` (raw sample bytes) in the given layout.
inline std::vector<uint8_t> make_wave(uint32_t rate, uint16_t channels, uint16_t bits,
                                      const std::vector<uint8_t>& samples,
                                      uint16_t format_tag = 1) {
    std::vector<uint8_t> b;
    const uint16_t align = uint16_t(channels * bits / 8);
    tag(b, "RIFF");
    put32(b, uint32_t(36 + samples.size()));
    tag(b, "WAVE");
    tag(b, "fmt ");
    put32(b, 16);
    put16(b, format_tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * align);
    put16(b, align);
    put16(b, bits);
    tag(b, "data");
    put32(b, uint32_t(samples.size()));
    const size_t header = b.size();
    b.resize(header + samples.size());
    if (!samples.empty()) std::memcpy(b.data() + header, samples.data(), samples.size());
    return b;
}

// Sample bytes of 16-bit frames (interleaved values).
inline std::vector<uint8_t> pcm16(const std::vector<int16_t>& values) {
    std::vector<uint8_t> b;
    for (int16_t v : values) put16(b, uint16_t(v));
    return b;
}

// `frames` stereo frames out of the mixer, pulled in device-sized pieces.
inline std::vector<int16_t> mix_frames(Mixer& mixer, int frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    for (int done = 0; done < frames; done += 1024) {
        mixer.mix(out.data() + size_t(done) * 2, std::min(1024, frames - done));
    }
    return out;
}

}  // namespace tarv::sound_test
