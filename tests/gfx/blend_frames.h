// Small frames for the copy tests, built directly, with pixel access by
// (x, y) from the top-left corner.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "common/bytes.h"
#include "gfx/frame.h"

namespace tarv::testing_frames {

// Allocates w * h * bpp / 8 zeroed bytes plus 32 spare zeroed bytes past the last pixel, then
// writes the fill only into 32-bit and 8-bit frames (8-bit keeps its low byte); any other depth
// stays all zero.
inline std::unique_ptr<Frame> make_frame(int w, int h, int bpp = 32, bool alpha = false,
                                         uint32_t fill = 0) {
    auto f = std::make_unique<Frame>();
    f->width = w;
    f->height = h;
    f->bpp = bpp;
    f->has_alpha = alpha ? 1 : 0;
    const size_t bytes = size_t(w) * size_t(h) * size_t(bpp / 8);
    f->raw_block.reset(new uint8_t[bytes + 32]());
    f->pixels = f->raw_block.get();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = pixel_address(*f, x, y);
            if (bpp == 32) store32(p, fill);
            if (bpp == 8) *p = uint8_t(fill);
        }
    }
    return f;
}

inline uint32_t get(const Frame& f, int x, int y) {
    const uint8_t* p = pixel_address(f, x, y);
    // 8-bit frames give the single byte; every other depth reads four bytes.
    if (f.bpp == 8) return *p;
    return load32(p);
}

inline void set(Frame& f, int x, int y, uint32_t v) {
    uint8_t* p = pixel_address(f, x, y);
    if (f.bpp == 8) {
        *p = uint8_t(v);
    } else {
        store32(p, v);
    }
}

// Every pixel a different, deterministic value.
inline void pattern(Frame& f, uint32_t seed) {
    // The seed is mixed once, then each pixel takes the next step of a linear congruential
    // sequence; seed 0 starts s at 1, so the first pixel is 1015568748.
    uint32_t s = seed * 2654435761u + 1;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            s = s * 1664525u + 1013904223u;
            set(f, x, y, s);
        }
    }
}

inline bool same_pixels(const Frame& a, const Frame& b) {
    // Frames differing in size or depth never match, whatever their pixels.
    if (a.width != b.width || a.height != b.height || a.bpp != b.bpp) return false;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (get(a, x, y) != get(b, x, y)) return false;
        }
    }
    return true;
}

}  // namespace tarv::testing_frames
