// What the FD and FE codecs share: the header, the neighbour offsets, the
// symbol tables, the output buffer and the alpha pass.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/bit_stream.h"
#include "gfx/image_codec.h"

namespace tarv {

constexpr size_t kCompressedHeaderBytes = 16;
constexpr int kSparePixels = 16;

// FD: symbol of each gamma number 2..39 (-1: no symbol).
constexpr std::array<int8_t, 40> kFdSymbol = {
    -1, -1, 2,  38, 0,  3,  4,  5,  20, 22, 21, 23, 6,  7,  8,  9,  10, 11, 24, 25,
    26, 27, 28, 29, 12, 13, 14, 15, 16, 17, 18, 19, 30, 31, 32, 33, 34, 35, 36, 37};

// (rows, columns) of the FD neighbours n(0..17) and the FE neighbours N(0..39).
struct Offset {
    int8_t rows, cols;
};
constexpr std::array<Offset, 18> kFdNeighbours = {{{0, -1},
                                                   {-1, 0},
                                                   {-1, 1},
                                                   {-1, -1},
                                                   {-2, 0},
                                                   {0, -2},
                                                   {-3, 0},
                                                   {0, -3},
                                                   {-4, 0},
                                                   {0, -4},
                                                   {-5, 0},
                                                   {0, -5},
                                                   {-6, 0},
                                                   {0, -6},
                                                   {-7, 0},
                                                   {0, -7},
                                                   {-8, 0},
                                                   {0, -8}}};
constexpr std::array<Offset, 40> kFeNeighbours = {
    {{0, -1},  {-1, 0},  {-1, 1},  {-1, -1}, {0, -2},  {-1, -2}, {-2, -2}, {-2, -1},
     {-2, 0},  {-2, 1},  {-2, 2},  {-1, 2},  {0, -3},  {-1, -3}, {-2, -3}, {-3, -3},
     {-3, -2}, {-3, -1}, {-3, 0},  {-3, 1},  {-3, 2},  {-3, 3},  {-2, 3},  {-1, 3},
     {0, -4},  {-1, -4}, {-2, -4}, {-3, -4}, {-4, -4}, {-4, -3}, {-4, -2}, {-4, -1},
     {-4, 0},  {-4, 1},  {-4, 2},  {-4, 3},  {-4, 4},  {-3, 4},  {-2, 4},  {-1, 4}}};

// The FE symbol list at the start of every image.
constexpr std::array<uint8_t, 163> fe_initial_list() {
    std::array<uint8_t, 163> l{};
    l[0] = 0;
    l[1] = 1;
    l[2] = 2;
    for (int i = 0; i < 40; ++i) {
        l[size_t(3 + i)] = uint8_t(43 + i);
        l[size_t(43 + 2 * i)] = uint8_t(83 + i);
        l[size_t(44 + 2 * i)] = uint8_t(123 + i);
        l[size_t(123 + i)] = uint8_t(3 + i);
    }
    return l;
}

// Reads the header and makes the zeroed output buffer; false when the data
// is too short or the image too large.
bool begin_compressed(Bytes data, DecodedImage& out, int64_t max_pixels);

// Sets the top bytes from the alpha runs that follow the colour pass.
bool read_alpha_pass(BitReader& in, DecodedImage& out);

// Reference index of a displacement (g1, g2) from position i.
inline int64_t displacement(uint64_t g1, uint64_t g2, int64_t i, int64_t width) {
    int64_t dy, dx;
    if (g1 & 1) {
        dy = int64_t((g1 - 1) / 2);
        dx = int64_t(g2) - 2;
    } else {
        dy = int64_t(g1 / 2) - 1;
        dx = 1 - int64_t(g2);
    }
    return i + dx - dy * width;
}

// The three channel differences as one 32-bit addend.
inline uint32_t read_differences(BitReader& in) {
    int64_t r = gamma_difference(in.gamma());
    int64_t g = gamma_difference(in.gamma());
    int64_t b = gamma_difference(in.gamma());
    return uint32_t(uint64_t(r) * 65536u + uint64_t(g) * 256u + uint64_t(b));
}

// Index distance of each neighbour in a picture `width` pixels wide.
template <size_t N>
std::array<int64_t, N> neighbour_distances(const std::array<Offset, N>& table, int64_t width) {
    std::array<int64_t, N> nb;
    for (size_t k = 0; k < N; ++k) nb[k] = table[k].rows * width + table[k].cols;
    return nb;
}

// Pixel access that reads anything outside the buffer as 0.
struct PixelBuffer {
    uint32_t* p;
    int64_t size;
    uint32_t at(int64_t i) const { return uint64_t(i) < uint64_t(size) ? p[i] : 0; }
};

}  // namespace tarv
