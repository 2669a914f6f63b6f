// Test media for the Ogg decoder: PCM encoded with libvorbisenc at test
// time, with chosen comments, channel counts and rates, and signals to
// encode.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarv::test {

struct OggEncodeOptions {
    int channels = 2;
    long rate = 44100;
    float quality = 0.2f;                                       // -0.1 ... 1.0
    std::vector<std::pair<std::string, std::string>> comments;  // tag, value
};

// Encodes interleaved float samples (frames * channels values) as one
// logical Ogg Vorbis stream.
std::vector<uint8_t> encode_ogg(const std::vector<float>& interleaved,
                                const OggEncodeOptions& options);

// A music-like signal: a few sine partials per channel that change pitch
// every quarter second, with a little noise, at about half of full scale.
std::vector<float> music_signal(int64_t frames, int channels, long rate, uint32_t seed = 1);

}  // namespace tarv::test
