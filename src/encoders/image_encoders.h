// Picture encoders for the tools, the tests and the demo's build: what they
// write, the decoders of gfx/image_codec.h turn back into the same pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace tarv {

// Encoders of raw pixels (colour channels; alpha too when `with_alpha`). `pixels` are 0xAARRGGBB,
// bottom row first. Empty result when the size does not fit the format.
std::vector<uint8_t> encode_fd(int width, int height, const std::vector<uint32_t>& pixels,
                               bool with_alpha);
std::vector<uint8_t> encode_fe(int width, int height, const std::vector<uint32_t>& pixels,
                               bool with_alpha);
// 24-bit when every pixel is opaque and none is the pure-blue key, else
// 32-bit (loaded raw with keyA = keyB).
std::vector<uint8_t> encode_bmp(int width, int height, const std::vector<uint32_t>& pixels);

}  // namespace tarv
