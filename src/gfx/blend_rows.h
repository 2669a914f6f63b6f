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

}  // namespace tarv::blend_rows
