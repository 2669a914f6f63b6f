#include "sound/ogg_convert.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tarv {

namespace {

// The rule is stated on the float's bits: the significand (with its
// leading 1) shifted right by 135 - exponent, at most 24 places, capped at
// 32767, then the sign. For every float that is the magnitude times 32768
// (exact: a power of two) truncated, capped at 32767; NaN caps too, keeping
// its sign bit. Written with float operations, which SSE2 vectorises (a
// per-lane variable shift would need AVX2), so the frame loop below
// converts four samples an instruction.
inline int16_t unit_gain(float x) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const float magnitude = std::bit_cast<float>(bits & 0x7fffffffu) * 32768.0f;
    const float capped = magnitude < 32767.0f ? magnitude : 32767.0f;  // NaN: 32767
    const int32_t value = int32_t(capped);                             // truncates
    const int32_t sign = -int32_t(bits >> 31);                         // 0 or -1
    return int16_t((value ^ sign) - sign);
}

}  // namespace

int16_t sample_at_unit_gain(float x) {
    return unit_gain(x);
}

int16_t sample_at_gain(float x, double gain) {
    const double scaled = double(x) * 32767.0 * gain;
    // Clamp in double first so that huge values and NaN never reach the
    // integer conversion.
    if (!(scaled > -32729.0)) return scaled != scaled ? 0 : -32768;
    if (scaled >= 32728.0) return 32767;
    const int32_t value = int32_t(scaled);  // truncates toward zero
    if (value < -32728) return -32768;
    if (value > 32727) return 32767;
    return int16_t(value);
}

namespace {

inline void put_frame(uint8_t* out, int16_t left, int16_t right) {
    const uint32_t frame = uint32_t(uint16_t(left)) | (uint32_t(uint16_t(right)) << 16);
    std::memcpy(out, &frame, 4);
}

}  // namespace

void convert_frames(float* const* pcm, int channels, int first, int count, double gain,
                    uint8_t* out) {
    const float* left = pcm[0] + first;
    const float* right = (channels == 2 ? pcm[1] : pcm[0]) + first;
    if (gain == 1.0) {
        for (int i = 0; i < count; ++i)
            put_frame(out + 4 * i, unit_gain(left[i]), unit_gain(right[i]));
    } else {
        for (int i = 0; i < count; ++i)
            put_frame(out + 4 * i, sample_at_gain(left[i], gain), sample_at_gain(right[i], gain));
    }
}

}  // namespace tarv
