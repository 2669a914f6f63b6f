// Row kernels of the cross-fade, each in a plain form and a vector form
// that gives identical results (the vector form is used where the
// processor has one; tests compare the two).
#pragma once

#include <cstdint>

namespace tarv::blend_rows {

// n 32-bit pixels: d = (d * (256 - rate) + s * rate) >> 8 per colour byte,
// alpha byte 0; pixels whose source is pure blue (low 24 bits 0x0000FF)
// leave d unchanged.
void mix_keyed_plain(uint8_t* d, const uint8_t* s, int64_t n, int rate);
void mix_keyed(uint8_t* d, const uint8_t* s, int64_t n, int rate);

// n 32-bit pixels: every byte, alpha included, = (a * (256 - rate) + b * rate) >> 8.
void mix_bytes_plain(uint8_t* d, const uint8_t* a, const uint8_t* b, int64_t n, int rate);
void mix_bytes(uint8_t* d, const uint8_t* a, const uint8_t* b, int64_t n, int rate);

// Two alpha sources that both cover: W1 = a1 * (255 - rate), W2 = a2 * rate
// (rate at most 255), k = 16777216 / W, weights f = (k * W) >> 16, colours
// mixed in packed lanes, alpha W / 255; W = 0 gives 0.
uint32_t mix_alpha_pixel(uint32_t p1, uint32_t p2, uint32_t rate);
// n pixels of that; the vector form takes four fully opaque pairs at a time.
void mix_alpha_plain(uint8_t* d, const uint8_t* a, const uint8_t* b, int64_t n, uint32_t rate);
void mix_alpha(uint8_t* d, const uint8_t* a, const uint8_t* b, int64_t n, uint32_t rate);

}  // namespace tarv::blend_rows
