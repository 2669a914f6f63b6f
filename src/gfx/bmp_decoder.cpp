#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "common/bytes.h"
#include "gfx/cpu_features.h"
#include "gfx/frame_ops.h"
#include "gfx/image_bytes.h"
#include "gfx/image_codec.h"

namespace tarv {
namespace {

constexpr size_t kBmpPixelOffset = 54;
constexpr size_t kBmpPaletteOffset = 54;
constexpr size_t kBmp8PixelOffset = 54 + 1024;

inline uint8_t* frame_pixel(Frame& f, int64_t x, int64_t y) {
    return row_at(f, y) + size_t(x) * size_t(f.bpp / 8);
}

#if defined(__x86_64__) || defined(__i386__)

// 24-bit pixels to opaque 32-bit words four at a time with one byte shuffle
// (processors with SSSE3); a group holding the blue key is stored pixel by
// pixel, skipping the key. Reads 16 bytes for 12, so it stops while at
// least six pixels remain; returns how many pixels it did.
__attribute__((target("ssse3"))) int bgr_row_ssse3(uint8_t* dst, const uint8_t* s, int n) {
    const __m128i shuffle =
        _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    const __m128i key = _mm_set1_epi32(int(0xFF0000FFu));
    int i = 0;
    for (; i + 6 <= n; i += 4, s += 12) {
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i p = _mm_or_si128(_mm_shuffle_epi8(raw, shuffle), alpha);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(p, key)) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), p);
            continue;
        }
        uint32_t group[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(group), p);
        for (int k = 0; k < 4; ++k) {
            if (group[k] != 0xFF0000FFu) store32(dst + 4 * (i + k), group[k]);
        }
    }
    return i;
}
#endif

// The pixels of one file row that land in the frame: n of them from file
// column c0 on, written from dst (the frame pixel of that column).
struct BmpRow {
    const uint8_t* src;  // the file row
    uint8_t* dst;
    int64_t c0;
    int n;
    bool to8;  // into an 8-bit frame
};

// 8 bits: indices copied raw into an 8-bit frame; into 32 bits the palette
// colour, opaque, skipping the blue key.
void bmp_row8(const BmpRow& r, Bytes d) {
    if (r.to8) {
        std::memcpy(r.dst, r.src + r.c0, size_t(r.n));
        return;
    }
    uint8_t* dst = r.dst;
    for (int i = 0; i < r.n; ++i, dst += 4) {
        uint32_t colour = read_u32(d, kBmpPaletteOffset + 4 * size_t(r.src[r.c0 + i]));
        if ((colour & 0x00FFFFFF) != 0x000000FF) store32(dst, colour | 0xFF000000u);
    }
}

// 16 bits: five bits per channel widened to eight, opaque; no key.
void bmp_row16(const BmpRow& r) {
    for (int i = 0; i < r.n; ++i) {
        const uint8_t* s = r.src + 2 * (r.c0 + i);
        uint32_t v = uint32_t(s[0] | (s[1] << 8));
        uint32_t colour =
            ((v & 0x1F) << 3) | ((v & 0x3E0) << 6) | ((v & 0x7C00) << 9) | 0xFF000000u;
        if (r.to8)
            r.dst[i] = uint8_t(colour);
        else
            store32(r.dst + 4 * i, colour);
    }
}

// 24 bits: opaque words, skipping the blue key; whole groups of four at a
// time into a 32-bit frame.
void bmp_row24(const BmpRow& r) {
    uint8_t* dst = r.dst;
    const int n = r.n;
    int i = 0;
    if (!r.to8) {
#if defined(__x86_64__) || defined(__i386__)
        if (cpu::has_ssse3()) i = bgr_row_ssse3(dst, r.src + 3 * r.c0, n);
#endif
        // Four pixels from three words at a time.
        const uint8_t* s = r.src + 3 * (r.c0 + i);
        for (; i + 4 <= n; i += 4, s += 12) {
            uint32_t w0, w1, w2;
            std::memcpy(&w0, s, 4);
            std::memcpy(&w1, s + 4, 4);
            std::memcpy(&w2, s + 8, 4);
            uint32_t p0 = w0 & 0xFFFFFF, p1 = ((w0 >> 24) | (w1 << 8)) & 0xFFFFFF;
            uint32_t p2 = ((w1 >> 16) | (w2 << 16)) & 0xFFFFFF, p3 = w2 >> 8;
            const uint32_t group[4] = {p0, p1, p2, p3};
            if (p0 == 0xFF || p1 == 0xFF || p2 == 0xFF || p3 == 0xFF) {
                for (int k = 0; k < 4; ++k) {
                    if (group[k] != 0xFF) store32(dst + 4 * (i + k), group[k] | 0xFF000000u);
                }
                continue;
            }
            const uint32_t out[4] = {p0 | 0xFF000000u, p1 | 0xFF000000u, p2 | 0xFF000000u,
                                     p3 | 0xFF000000u};
            std::memcpy(dst + 4 * i, out, 16);
        }
    }
    for (; i < n; ++i) {
        const uint8_t* s = r.src + 3 * (r.c0 + i);
        uint32_t colour = s[0] | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16);
        if (colour == 0x000000FF) continue;
        if (r.to8)
            dst[i] = uint8_t(colour);
        else
            store32(dst + 4 * i, colour | 0xFF000000u);
    }
}

// 32 bits without keys: words copied raw (the low byte into 8 bits).
void bmp_row32(const BmpRow& r) {
    if (r.to8) {
        for (int i = 0; i < r.n; ++i) r.dst[i] = r.src[4 * (r.c0 + i)];
    } else {
        std::memcpy(r.dst, r.src + 4 * r.c0, size_t(r.n) * 4);
    }
}

// 32 bits with keys that differ: each word plotted, so its alpha byte blends.
void bmp_row32_plotted(const BmpRow& r, Frame& f, int64_t x, int64_t y) {
    for (int i = 0; i < r.n; ++i) {
        uint32_t colour;
        std::memcpy(&colour, r.src + 4 * (r.c0 + i), 4);
        put_pixel(f, int(x + i), int(y), colour);
    }
}

}  // namespace

bool draw_bmp(Frame& f, int x, int y, Bytes d, int key_a, int key_b, TouchReport* touched) {
    if (d.size() < kBmpPixelOffset) return false;
    const int64_t width = read_s32(d, 18), height = read_s32(d, 22);
    const int bits = read_u16(d, 28);
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    if (width <= 0 || height <= 0) return false;
    const size_t offset = bits == 8 ? kBmp8PixelOffset : kBmpPixelOffset;
    const int64_t row_bytes = ((width * bits + 7) / 8 + 3) & ~int64_t(3);
    // Every row the header promises must be present before anything is drawn.
    if (int64_t(d.size()) < int64_t(offset) ||
        (int64_t(d.size()) - int64_t(offset)) / row_bytes < height) {
        return false;
    }
    if (touched != nullptr) {
        *touched = TouchReport{};
        touched->rect(x, y, width, height);
    }
    if (f.pixels == nullptr || (f.bpp != 8 && f.bpp != 32)) return true;

    const int64_t c0 = std::max<int64_t>(0, -int64_t(x));
    const int64_t c1 = std::min<int64_t>(width, int64_t(f.width) - x);
    const int64_t r0 = std::max<int64_t>(0, -int64_t(y));
    const int64_t r1 = std::min<int64_t>(height, int64_t(f.height) - y);
    if (c0 >= c1 || r0 >= r1) return true;

    // Last row first: file rows and frame rows are both stored bottom-up, so
    // this reads and writes memory in ascending order.
    for (int64_t r = r1 - 1; r >= r0; --r) {
        const BmpRow row{d.data() + offset + size_t(height - 1 - r) * size_t(row_bytes),
                         frame_pixel(f, x + c0, y + r), c0, int(c1 - c0), f.bpp == 8};
        // One loop per depth, so that each stays tight.
        switch (bits) {
            case 8:
                bmp_row8(row, d);
                break;
            case 16:
                bmp_row16(row);
                break;
            case 24:
                bmp_row24(row);
                break;
            case 32:
                if (key_a != key_b) {
                    bmp_row32_plotted(row, f, x + c0, y + r);
                } else {
                    bmp_row32(row);
                }
                break;
        }
    }
    return true;
}

void place_decoded(Frame& f, int x, int y, const DecodedImage& image, int key_a, int key_b,
                   TouchReport* touched) {
    const int64_t width = image.width, height = image.height;
    if (touched != nullptr) {
        *touched = TouchReport{};
        touched->rect(x, y, width, height);
    }
    if (f.pixels == nullptr || (f.bpp != 8 && f.bpp != 32)) return;
    int mode = 0;
    if (image.bpp == 32) mode = key_a == 255 && key_b == 255 ? 1 : key_a == key_b ? 0 : 2;

    const int64_t c0 = std::max<int64_t>(0, -int64_t(x));
    const int64_t c1 = std::min<int64_t>(width, int64_t(f.width) - x);
    const int64_t r0 = std::max<int64_t>(0, -int64_t(y));
    const int64_t r1 = std::min<int64_t>(height, int64_t(f.height) - y);
    if (c0 >= c1 || r0 >= r1) return;

    for (int64_t r = r0; r < r1; ++r) {
        const uint32_t* src = image.pixels.data() + size_t(height - 1 - r) * size_t(width);
        if (mode != 0) {
            for (int64_t c = c0; c < c1; ++c) put_pixel(f, int(x + c), int(y + r), src[c]);
        } else if (f.bpp == 8) {
            uint8_t* dst = frame_pixel(f, x + c0, y + r);
            for (int64_t c = c0; c < c1; ++c) *dst++ = uint8_t(src[c]);
        } else {
            std::memcpy(frame_pixel(f, x + c0, y + r), src + c0, size_t(c1 - c0) * 4);
        }
    }
}

}  // namespace tarv
