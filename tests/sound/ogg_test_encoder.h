// Test media for the Ogg decoder: signals to encode with encode_ogg.
#pragma once

#include <cstdint>
#include <vector>

#include "encoders/ogg_encoder.h"

namespace tarv::test {

// A music-like signal: a few sine partials per channel that change pitch
// every quarter second, with white noise of the given peak (the default is
// harsh on the codec: the noise fills every band), at about half of full scale.
std::vector<float> music_signal(int64_t frames, int channels, long rate, uint32_t seed = 1,
                                float noise_peak = 0.02f);

}  // namespace tarv::test
