// Helpers the FD and FE encoders share: the header, the channel
// differences, the alpha runs and the pixel pass itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/bit_stream.h"

namespace tarv {

inline uint32_t low24(uint32_t v) {
    return v & 0x00FFFFFF;
}

// Writes the 16-byte header ("F" + letter, depth, width, height).
inline void write_compressed_header(BitWriter& out, char letter, int width, int height,
                                    bool with_alpha) {
    std::vector<uint8_t>& b = out.bytes();
    b.assign(16, 0);
    b[0] = 'F';
    b[1] = uint8_t(letter);
    b[2] = with_alpha ? 32 : 24;
    b[4] = uint8_t(width);
    b[5] = uint8_t(width >> 8);
    b[6] = uint8_t(height);
    b[7] = uint8_t(height >> 8);
}

// Splits target - base (low 24 bits) into red, green and blue differences
// in -128..127 whose combined 32-bit addition gives back the target.
struct Differences {
    int r, g, b;
    int cost;
};
inline Differences split_difference(uint32_t target, uint32_t base) {
    uint32_t d = (target - base) & 0x00FFFFFF;
    int b = int(int8_t(d & 0xFF));
    d = ((d - uint32_t(b)) >> 8) & 0xFFFF;
    int g = int(int8_t(d & 0xFF));
    d = ((d - uint32_t(g)) >> 8) & 0xFF;
    int r = int(int8_t(d));
    int cost = gamma_cost(difference_gamma(r)) + gamma_cost(difference_gamma(g)) +
               gamma_cost(difference_gamma(b));
    return {r, g, b, cost};
}
inline void write_differences(BitWriter& out, const Differences& d) {
    out.gamma(difference_gamma(d.r));
    out.gamma(difference_gamma(d.g));
    out.gamma(difference_gamma(d.b));
}

inline void write_alpha_pass(BitWriter& out, const std::vector<uint32_t>& pixels, int64_t total) {
    for (int64_t i = 0; i < total;) {
        uint32_t a = pixels[size_t(i)] >> 24;
        int64_t j = i + 1;
        while (j < total && (pixels[size_t(j)] >> 24) == a) ++j;
        out.bits(a, 8);
        out.gamma(uint64_t(j - i) + 1);
        i = j;
    }
}

// Length of the run from i whose pixels repeat the pixel `back` places earlier.
inline int64_t repeat_length(const std::vector<uint32_t>& p, int64_t i, int64_t back,
                             int64_t total) {
    if (i < back) return 0;
    int64_t j = i;
    while (j < total && low24(p[size_t(j)]) == low24(p[size_t(j - back)])) ++j;
    return j - i;
}

// Symbols the shared pixel pass chooses between.
enum class PixelSymbol { literal, copy, from_left, from_above };

// The pixel pass both encoders write: copy runs of the pixel to the left
// or above, otherwise the cheapest of a literal and a prediction from the
// left or above. `symbols` gives each symbol's current gamma number
// (code) and writes it (emit); a copy run's count is written as its
// length plus `count_bias`.
template <class Symbols>
void write_pixel_pass(BitWriter& out, Symbols& symbols, const std::vector<uint32_t>& p, int64_t w,
                      int64_t total, uint64_t count_bias) {
    for (int64_t i = 0; i < total;) {
        int64_t left = repeat_length(p, i, 1, total);
        int64_t above = w > 0 ? repeat_length(p, i, w, total) : 0;
        if (left >= 2 || above >= 2) {
            bool use_left = left >= above;
            int64_t n = use_left ? left : above;
            symbols.emit(out, PixelSymbol::copy);
            out.gamma(use_left ? 2 : 3);  // g1: same row / one row back
            out.gamma(2);                 // g2: one column left / same column
            out.gamma(uint64_t(n) + count_bias);
            i += n;
            continue;
        }
        uint32_t target = p[size_t(i)];
        PixelSymbol best = PixelSymbol::literal;
        int best_cost = gamma_cost(symbols.code(PixelSymbol::literal)) + 24;
        Differences diff{};
        if (i >= 1) {
            Differences d = split_difference(target, p[size_t(i - 1)]);
            int cost = gamma_cost(symbols.code(PixelSymbol::from_left)) + d.cost;
            if (cost < best_cost) {
                best_cost = cost;
                best = PixelSymbol::from_left;
                diff = d;
            }
        }
        if (w > 0 && i >= w) {
            Differences d = split_difference(target, p[size_t(i - w)]);
            int cost = gamma_cost(symbols.code(PixelSymbol::from_above)) + d.cost;
            if (cost < best_cost) {
                best = PixelSymbol::from_above;
                diff = d;
            }
        }
        symbols.emit(out, best);
        if (best == PixelSymbol::literal) {
            out.bits(low24(target), 24);
        } else {
            write_differences(out, diff);
        }
        ++i;
    }
}

// A whole FD ('D') or FE ('E') image: the header, the pixel pass with a
// fresh `Symbols`, then the alpha runs; empty for a bad size or too few
// pixels.
template <class Symbols>
std::vector<uint8_t> encode_compressed(char letter, int width, int height,
                                       const std::vector<uint32_t>& p, bool with_alpha,
                                       uint64_t count_bias) {
    if (width < 0 || height < 0 || width > 65535 || height > 65535) return {};
    const int64_t w = width, total = int64_t(width) * height;
    if (int64_t(p.size()) < total) return {};
    BitWriter out;
    write_compressed_header(out, letter, width, height, with_alpha);
    Symbols symbols;
    write_pixel_pass(out, symbols, p, w, total, count_bias);
    if (with_alpha) write_alpha_pass(out, p, total);
    return out.finish();
}

}  // namespace tarv
