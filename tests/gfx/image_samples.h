// Small hand-made pictures for the image tests.
#pragma once

#include <cstdint>
#include <vector>

namespace tarv::image_test {

// A BMP with the given depth; `rows` are file rows (bottom row first), each
// already padded; for 8 bits `palette` holds 256 words.
inline std::vector<uint8_t> bmp_file(int width, int height, int bits,
                                     const std::vector<uint8_t>& rows,
                                     const std::vector<uint32_t>& palette = {}) {
    std::vector<uint8_t> b(54, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    b[26] = 1;
    b[28] = uint8_t(bits);
    if (bits == 8) {
        for (int i = 0; i < 256; ++i) {
            uint32_t v = size_t(i) < palette.size() ? palette[size_t(i)] : 0;
            for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
        }
    }
    // Byte by byte: an inlined insert of a one-pixel row trips a false
    // array-bounds warning in GCC 12 at -O3.
    for (uint8_t v : rows) b.push_back(v);
    return b;
}

// Little-endian bytes of 32-bit words.
inline std::vector<uint8_t> words(std::initializer_list<uint32_t> list) {
    std::vector<uint8_t> out;
    for (uint32_t v : list)
        for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
    return out;
}

}  // namespace tarv::image_test
