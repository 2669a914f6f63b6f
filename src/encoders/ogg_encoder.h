// Encodes PCM as Ogg Vorbis with libvorbisenc: the demo game's music and the
// sound tests' media are made with it at build and test time. Not part of the
// runtime.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarv {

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

}  // namespace tarv
