#include "gfx/plot.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "gfx/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/bytes.h"
#include "gfx/frame_ops.h"

namespace tarv {
namespace {

// 32-bit pixels addressed inside a byte block.
typedef uint32_t __attribute__((may_alias)) Pixel32;

// d + trunc(a * (s - d) / 255) for one channel; (m * 257 + 257) >> 16 is
// floor(m / 255) for every m up to 255 * 255, so this equals the blend
// table's entry exactly.
inline uint32_t blend_channel(uint32_t d, uint32_t s, uint32_t a) {
    uint32_t m = a * (s > d ? s - d : d - s);
    uint32_t q = (m * 257 + 257) >> 16;
    return s > d ? d + q : d - q;
}

// One source pixel with straight alpha over an opaque destination pixel:
// alpha 0 leaves it, anything else blends (255 gives the source) and makes
// the result opaque.
inline uint32_t blend_over_opaque(uint32_t d, uint32_t s) {
    uint32_t a = s >> 24;
    uint32_t r = blend_channel((d >> 16) & 0xFF, (s >> 16) & 0xFF, a);
    uint32_t g = blend_channel((d >> 8) & 0xFF, (s >> 8) & 0xFF, a);
    uint32_t b = blend_channel(d & 0xFF, s & 0xFF, a);
    uint32_t out = 0xFF000000u | (r << 16) | (g << 8) | b;
    return a == 0 ? d : out;
}

#if defined(__x86_64__) || defined(__i386__)
// Eight pixels at a time on processors with AVX2 (the arithmetic of the
// SSE2 loop below, on two 128-bit lanes); returns how many it did.
__attribute__((target("avx2"))) int blend_row_avx2(Pixel32* d, const Pixel32* s, int n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i k257 = _mm256_set1_epi16(257);
    // s - d as a signed lane gives |s - d| (abs) and puts the sign back on
    // q (sign), fewer steps than the SSE2 loop's two saturating subtractions.
    auto half = [&](__m256i sv, __m256i dv) __attribute__((target("avx2"))) {
        __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sv, 0xFF), 0xFF);
        __m256i diff = _mm256_sub_epi16(sv, dv);
        __m256i m = _mm256_mullo_epi16(a, _mm256_abs_epi16(diff));
        __m256i q = _mm256_mulhi_epu16(_mm256_add_epi16(m, one), k257);
        return _mm256_add_epi16(dv, _mm256_sign_epi16(q, diff));
    };
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + j));
        __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + j));
        __m256i lo = half(_mm256_unpacklo_epi8(sv, zero), _mm256_unpacklo_epi8(dv, zero));
        __m256i hi = half(_mm256_unpackhi_epi8(sv, zero), _mm256_unpackhi_epi8(dv, zero));
        __m256i out = _mm256_or_si256(_mm256_packus_epi16(lo, hi), alpha);
        __m256i keep = _mm256_cmpeq_epi32(_mm256_and_si256(sv, alpha), zero);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + j), _mm256_blendv_epi8(out, dv, keep));
    }
    return j;
}

#endif

#if defined(__wasm_simd128__)
// Four pixels of blend_over_opaque in WebAssembly's 128-bit vectors. It has
// no high half of a 16-bit product, and the SSE2 form compiled for it needs
// emulated shuffles, so the work is arranged to widen as little as possible: |s - d| and the
// direction of each channel are found on whole bytes, only the product
// a * |s - d| and its division by 255 take 16-bit lanes, and q goes back to
// d as a byte (d + q or d - q never leaves 0..255). The alpha byte gets a
// zero weight, so it keeps d's alpha, then becomes 255 where the source's
// alpha is not 0; every other channel of a pixel with alpha 0 adds q = 0.
inline v128_t blend_four_over_opaque(v128_t sv, v128_t dv) {
    const v128_t zero = wasm_i32x4_splat(0);
    const v128_t alpha = wasm_i32x4_splat(int(0xFF000000u));
    // Each pixel's alpha widened into the lanes of its blue, green and red
    // (a swizzle index with the top bit set gives 0).
    const v128_t weights_lo = wasm_i8x16_const(3, -128, 3, -128, 3, -128, -128, -128,  //
                                               7, -128, 7, -128, 7, -128, -128, -128);
    const v128_t weights_hi = wasm_i8x16_const(11, -128, 11, -128, 11, -128, -128, -128,  //
                                               15, -128, 15, -128, 15, -128, -128, -128);
    // floor(m / 255) for m up to 255 * 255: (m + (m >> 8) + 1) >> 8, the sum
    // taken by the rounding average so that it cannot overflow.
    auto div255 = [](v128_t m) {
        return wasm_u16x8_shr(wasm_u16x8_avgr(m, wasm_u16x8_shr(m, 8)), 7);
    };
    const v128_t up = wasm_u8x16_sub_sat(sv, dv), down = wasm_u8x16_sub_sat(dv, sv);
    const v128_t diff = wasm_v128_or(up, down);  // one of up and down is 0
    const v128_t q_lo = div255(
        wasm_i16x8_mul(wasm_u16x8_extend_low_u8x16(diff), wasm_i8x16_swizzle(sv, weights_lo)));
    const v128_t q_hi = div255(
        wasm_i16x8_mul(wasm_u16x8_extend_high_u8x16(diff), wasm_i8x16_swizzle(sv, weights_hi)));
    const v128_t q = wasm_u8x16_narrow_i16x8(q_lo, q_hi);
    // q <= |s - d|, so min(q, up) is q where s rises above d and 0 elsewhere,
    // min(q, down) the same where it falls.
    const v128_t out =
        wasm_i8x16_sub(wasm_i8x16_add(dv, wasm_u8x16_min(q, up)), wasm_u8x16_min(q, down));
    return wasm_v128_or(out, wasm_v128_andnot(alpha, wasm_i8x16_eq(sv, zero)));
}
#endif

// A row of blend_over_opaque, several pixels at a time where the processor
// allows.
void blend_row_over_opaque(Pixel32* d, const Pixel32* s, int n) {
    int j = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (cpu::has_avx2()) j = blend_row_avx2(d, s, n);
#endif
#if defined(__wasm_simd128__)
    for (; j + 4 <= n; j += 4) {
        wasm_v128_store(d + j,
                        blend_four_over_opaque(wasm_v128_load(s + j), wasm_v128_load(d + j)));
    }
#elif defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    const __m128i one = _mm_set1_epi16(1);
    const __m128i k257 = _mm_set1_epi16(257);
    auto half = [&](__m128i sv, __m128i dv) {
        // Each pixel's alpha in all four of its 16-bit lanes; |s - d| from
        // two saturating subtractions; q = floor(a * |s - d| / 255).
        __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sv, 0xFF), 0xFF);
        __m128i up = _mm_subs_epu16(sv, dv), down = _mm_subs_epu16(dv, sv);
        __m128i m = _mm_mullo_epi16(a, _mm_or_si128(up, down));
        __m128i q = _mm_mulhi_epu16(_mm_add_epi16(m, one), k257);
        __m128i rising = _mm_cmpgt_epi16(sv, dv);
        return _mm_sub_epi16(_mm_add_epi16(dv, _mm_and_si128(rising, q)),
                             _mm_andnot_si128(rising, q));
    };
    for (; j + 4 <= n; j += 4) {
        __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
        __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + j));
        __m128i lo = half(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero));
        __m128i hi = half(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero));
        __m128i out = _mm_or_si128(_mm_packus_epi16(lo, hi), alpha);
        __m128i keep = _mm_cmpeq_epi32(_mm_and_si128(sv, alpha), zero);
        out = _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, out));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + j), out);
    }
#endif
    for (; j < n; ++j) d[j] = blend_over_opaque(d[j], s[j]);
}

bool drawable(const Frame& f) {
    return f.pixels != nullptr && (f.bpp == 8 || f.bpp == 32);
}

// Coordinate of step t of a DDA axis: start + trunc((n / 2 + t * d) / n).
inline int64_t dda_at(int64_t start, int64_t d, int64_t n, int64_t t) {
    // Coordinates span 33 bits, so the product needs more than 64.
    return start + int64_t((__int128(n / 2) + __int128(t) * d) / n);
}

// The steps t in [lo, hi] whose coordinate lies in [0, limit); the
// coordinate is monotonic in t, so both ends are found by bisection.
void dda_range(int64_t start, int64_t d, int64_t n, int64_t limit, int64_t& lo, int64_t& hi) {
    auto inside = [&](int64_t t) {
        int64_t c = dda_at(start, d, n, t);
        return c >= 0 && c < limit;
    };
    auto before = [&](int64_t t) {  // true while the coordinate has not reached the range yet
        int64_t c = dda_at(start, d, n, t);
        return d >= 0 ? c < 0 : c >= limit;
    };
    // First t not before the range.
    int64_t a = lo, b = hi + 1;
    while (a < b) {
        int64_t m = a + (b - a) / 2;
        if (before(m))
            a = m + 1;
        else
            b = m;
    }
    lo = a;
    // Last t still inside.
    a = lo;
    b = hi + 1;
    while (a < b) {
        int64_t m = a + (b - a) / 2;
        if (inside(m))
            a = m + 1;
        else
            b = m;
    }
    hi = a - 1;
}

}  // namespace

const BlendRow* blend_table() {
    static const std::unique_ptr<BlendRow[]> table = [] {
        std::unique_ptr<BlendRow[]> t(new BlendRow[256]);
        for (int a = 0; a < 256; ++a) {
            for (int k = 0; k < 512; ++k) t[size_t(a)][k] = a * (k - 256) / 255;
        }
        return t;
    }();
    return table.get();
}

void draw_line(Frame& f, int x1, int y1, int x2, int y2, uint32_t colour, TouchReport* report) {
    int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    if (dx == 0 && dy == 0) {
        put_pixel(f, x1, y1, colour);
    } else {
        int64_t n = std::max(std::llabs(dx), std::llabs(dy));
        // Only the steps that land inside the frame can plot anything.
        int64_t lo = 0, hi = n;
        dda_range(x1, dx, n, f.width, lo, hi);
        if (lo <= hi) dda_range(y1, dy, n, f.height, lo, hi);
        for (int64_t t = lo; t <= hi; ++t) {
            put_pixel(f, int(dda_at(x1, dx, n, t)), int(dda_at(y1, dy, n, t)), colour);
        }
    }
    if (report) {
        report->add(x1, y1);
        report->add(x2, y2);
    }
}

void fill_rect(FrameAt at, Extent size, uint32_t colour, TouchReport* report) {
    Frame& f = at.frame;
    int x = at.x, y = at.y, w = size.w, h = size.h;
    if (!drawable(f) || !clip_rect(f, x, y, w, h)) return;
    for (int row = y; row < y + h; ++row) {
        uint8_t* p = row_at(f, row) + size_t(x) * size_t(f.bpp / 8);
        if (f.bpp == 8) {
            std::memset(p, int(colour & 0xFF), size_t(w));
        } else {
            for (int i = 0; i < w; ++i) store32(p + 4 * i, colour);
        }
    }
    if (report) report->rect(x, y, w, h);
}

void fill_rect_blend(FrameAt at, Extent size, uint32_t colour, TouchReport* report) {
    uint32_t a = colour >> 24;
    if (a == 0) {
        fill_rect(at, size, colour & 0x00FFFFFF, report);
        return;
    }
    Frame& f = at.frame;
    int x = at.x, y = at.y, w = size.w, h = size.h;
    if (!drawable(f) || !clip_rect(f, x, y, w, h)) return;
    uint32_t cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
    if (f.bpp == 8) {
        for (int row = y; row < y + h; ++row) {
            for (int col = x; col < x + w; ++col) put_pixel(f, col, row, colour);
        }
    } else if (f.has_alpha == 1) {
        for (int row = y; row < y + h; ++row) {
            uint8_t* p = row_at(f, row) + 4 * size_t(x);
            for (int i = 0; i < w; ++i, p += 4) {
                uint32_t da = p[3];
                uint32_t den = (255 - a) * da + a * 255;
                uint32_t keep = (255 - a) * da;
                uint32_t b = (p[0] * keep + a * cb * 255) / den;
                uint32_t g = (p[1] * keep + a * cg * 255) / den;
                uint32_t r = (p[2] * keep + a * cr * 255) / den;
                store32(p, ((den / 255) << 24) | (r << 16) | (g << 8) | b);
            }
        }
    } else {
        uint32_t tr[256], tg[256], tb[256];
        for (uint32_t i = 0; i < 256; ++i) {
            tr[i] = ((cr * a + i * (256 - a)) >> 8) << 16;
            tg[i] = ((cg * a + i * (256 - a)) >> 8) << 8;
            tb[i] = (cb * a + i * (256 - a)) >> 8;
        }
        for (int row = y; row < y + h; ++row) {
            uint8_t* p = row_at(f, row) + 4 * size_t(x);
            for (int i = 0; i < w; ++i, p += 4) store32(p, tr[p[2]] + tg[p[1]] + tb[p[0]]);
        }
    }
    if (report) report->rect(x, y, w, h);
}

void copy_rect(FrameAt to, SourceAt from, Extent size, TouchReport* report) {
    Frame& dst = to.frame;
    const Frame& src = from.frame;
    int dx = to.x, dy = to.y, sx = from.x, sy = from.y, w = size.w, h = size.h;
    if (!drawable(dst) || !drawable(src)) return;
    clip_copy(src, dst, sx, sy, dx, dy, w, h);
    if (w < 0 || h < 0) return;
    if (w > 0) {
        if (src.bpp == dst.bpp && src.has_alpha == dst.has_alpha) {
            const size_t pixel_bytes = size_t(src.bpp / 8);
            const size_t bytes = size_t(w) * pixel_bytes;
            if (&src != &dst && w == src.width && w == dst.width) {
                // Whole rows of two frames: one block, lowest address first.
                std::memcpy(row_at(dst, dy + h - 1), row_at(src, sy + h - 1), bytes * size_t(h));
            } else if (&src != &dst) {
                // Rows bottom-up follow memory order, which the prefetcher likes.
                for (int i = h - 1; i >= 0; --i) {
                    std::memcpy(row_at(dst, dy + i) + size_t(dx) * pixel_bytes,
                                row_at(src, sy + i) + size_t(sx) * pixel_bytes, bytes);
                }
            } else {
                // Within one frame the rows go top first, as the copy is defined.
                for (int i = 0; i < h; ++i) {
                    std::memmove(row_at(dst, dy + i) + size_t(dx) * pixel_bytes,
                                 row_at(src, sy + i) + size_t(sx) * pixel_bytes, bytes);
                }
            }
        } else {
            for (int i = 0; i < h; ++i) {
                for (int j = 0; j < w; ++j) {
                    uint32_t c = pixel_colour(src, sx + j, sy + i);
                    uint8_t* p = row_at(dst, dy + i) + size_t(dx + j) * size_t(dst.bpp / 8);
                    if (dst.bpp == 8)
                        *p = uint8_t(c);
                    else
                        store32(p, c | 0xFF000000u);
                }
            }
        }
    }
    if (report) report->rect(dx, dy, w, h);
}

void copy_keyed(FrameAt to, SourceAt from, Extent size, TouchReport* report) {
    Frame& dst = to.frame;
    const Frame& src = from.frame;
    int dx = to.x, dy = to.y, sx = from.x, sy = from.y, w = size.w, h = size.h;
    if (!drawable(dst) || !drawable(src)) return;
    clip_copy(src, dst, sx, sy, dx, dy, w, h);
    if (w <= 0 || h <= 0) return;
    if (src.bpp == 32 && src.has_alpha == 1) {
        if (&src == &dst) {
            for (int i = 0; i < h; ++i) {
                for (int j = 0; j < w; ++j) {
                    uint32_t s = load32(row_at(src, sy + i) + 4 * (sx + j));
                    if ((s >> 24) != 0) put_pixel(dst, dx + j, dy + i, s);
                }
            }
        } else if (dst.bpp == 32 && dst.has_alpha == 1) {
            for (int i = 0; i < h; ++i) {
                const uint8_t* s = row_at(src, sy + i) + 4 * sx;
                uint8_t* d = row_at(dst, dy + i) + 4 * dx;
                for (int j = 0; j < w; ++j, s += 4, d += 4) {
                    uint32_t sa = s[3];
                    if (sa == 0) continue;
                    uint32_t da = d[3];
                    uint32_t den = (255 - da) * sa + 255 * da;
                    if (den == 0) continue;
                    uint8_t out[4];
                    for (int c = 0; c < 3; ++c) {
                        out[c] = uint8_t((255 * (s[c] * sa + d[c] * da) - d[c] * sa * da) / den);
                    }
                    out[3] = uint8_t(den / 255);
                    std::memcpy(d, out, 4);
                }
            }
        } else if (dst.bpp == 32) {
            // The blend table's arithmetic, computed instead of looked up so
            // that whole rows go through vector registers.
            const int n = w;  // a local count: the rows may alias anything
            // Last row first: rows are stored bottom-up, so memory is walked
            // forwards (src is not dst here, the order does not matter).
            for (int i = h - 1; i >= 0; --i) {
                const Pixel32* s = reinterpret_cast<const Pixel32*>(row_at(src, sy + i) + 4 * sx);
                Pixel32* d = reinterpret_cast<Pixel32*>(row_at(dst, dy + i) + 4 * dx);
                blend_row_over_opaque(d, s, n);
            }
        }
    } else {
        for (int i = 0; i < h; ++i) {
            for (int j = 0; j < w; ++j) {
                uint32_t s = src.bpp == 32 ? load32(row_at(src, sy + i) + 4 * (sx + j))
                                           : src.palette[row_at(src, sy + i)[sx + j]];
                if ((s & 0x00FFFFFF) == 0x0000FF00) continue;
                uint8_t* d = row_at(dst, dy + i) + size_t(dx + j) * size_t(dst.bpp / 8);
                if (dst.bpp == 8)
                    *d = uint8_t(s);
                else
                    store32(d, s);
            }
        }
    }
    if (report) report->rect(dx, dy, w, h);
}

}  // namespace tarv
