// Conversion of decoded float samples to the 16-bit stereo output frames:
// the exact integer rule at gain 1 and the multiplying rule at other gains.
#pragma once

#include <cstdint>

namespace tarv {

// One sample at gain 1: the magnitude times 32768, truncated, taken from the
// float's bits (below 2^-15 gives 0, 1.0 and above give 32767), then signed.
int16_t sample_at_unit_gain(float x);
// One sample at any other gain: x * 32767 * gain truncated toward zero, with
// the output clamped to -32768 below -32728 and to 32767 above 32727.
int16_t sample_at_gain(float x, double gain);

// Writes `count` frames, starting at frame `first` of the decoder's channel
// arrays, as 16-bit stereo (left in the low half of each 4-byte frame). A
// stream with other than two channels plays its first channel on both sides.
void convert_frames(float* const* pcm, int channels, int first, int count, double gain,
                    uint8_t* out);

}  // namespace tarv
