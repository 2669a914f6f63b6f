#include "sound/ogg_convert.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tarv {

namespace {

// Branch-free so that the frame loop below vectorises. A shift of 0 or less
// (magnitudes of 512 and up) leaves the whole significand, which saturates.
inline int16_t unit_gain(float x) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const int32_t exponent = int32_t((bits >> 23) & 0xff);
    const uint32_t significand = (bits & 0x7fffff) | 0x800000;
    const int32_t shift = std::clamp(135 - exponent, 0, 24);
    const int32_t value = int32_t(std::min(significand >> shift, 32767u));
    const int32_t sign = -int32_t(bits >> 31);  // 0 or -1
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
