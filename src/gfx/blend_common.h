// Pieces shared by the blended, scaled and transformed copies: the clipping
// of several frames against one rectangle and pixel access for coordinates
// already known to be inside.
#pragma once

#include <cstdint>

#include "common/bytes.h"
#include "gfx/frame.h"
#include "gfx/frame_at.h"
#include "gfx/touch.h"

namespace tarv {

// One frame and its origin inside a clipped rectangle.
struct ClipOrigin {
    const Frame* frame;
    int64_t x, y;

    ClipOrigin(FrameAt at) : frame(&at.frame), x(at.x), y(at.y) {}
    ClipOrigin(SourceAt at) : frame(&at.frame), x(at.x), y(at.y) {}
};

// Clips a w x h rectangle against every frame at once: each negative origin
// (first frame x, then y, then the next frame's x and y, ...) moves every
// other origin of its axis by the same amount, shrinks the size and becomes
// 0; then the size is cut so that every frame's origin plus size fits in
// that frame. True when at least one pixel is left.
bool clip_frames(ClipOrigin* o, int n, int64_t& w, int64_t& h);

// Frames the copies draw into or read from: pixels present, 8 or 32 bits.
inline bool drawable(const Frame& f) {
    return f.pixels != nullptr && f.width > 0 && f.height > 0 && (f.bpp == 8 || f.bpp == 32);
}
inline bool is_alpha(const Frame& f) {
    return f.bpp == 32 && f.has_alpha != 0;
}

// The colour at an inside point (word or palette entry), or 0 for other depths.
inline uint32_t colour_at(const Frame& f, int64_t x, int64_t y) {
    const uint8_t* p = row_at(f, y);
    if (f.bpp == 32) return load32(p + x * 4);
    if (f.bpp == 8) return f.palette[p[x]];
    return 0;
}
// The colour at any point: 0 outside the frame.
inline uint32_t colour_or_zero(const Frame& f, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= f.width || y >= f.height || f.pixels == nullptr) return 0;
    return colour_at(f, x, y);
}
// Stores a colour raw at an inside point: the low byte into an 8-bit frame.
inline void store_raw(Frame& f, int64_t x, int64_t y, uint32_t c) {
    uint8_t* p = row_at(f, y);
    if (f.bpp == 32) {
        store32(p + x * 4, c);
    } else if (f.bpp == 8) {
        p[x] = uint8_t(c);
    }
}
// The plain rectangle copy of `copy`, without the report: equal formats copy
// rows raw, others colour by colour (low byte into 8 bits, the word with an
// opaque alpha byte into 32 bits). The rectangle goes through the two-frame
// clipping; returns false when nothing was left.
bool plain_copy(FrameAt dst, SourceAt src, Extent size, TouchReport* report);

}  // namespace tarv

namespace tarv {

// put_pixel at an inside point: top byte 0 stores the word, any other top
// byte blends blue, green and red by it and keeps the old alpha byte; an
// 8-bit frame takes the low byte.
inline void plot_inside(Frame& f, int64_t x, int64_t y, uint32_t c) {
    uint8_t* p = row_at(f, y);
    if (f.bpp == 8) {
        p[x] = uint8_t(c);
        return;
    }
    if (f.bpp != 32) return;
    p += x * 4;
    const uint32_t a = c >> 24;
    if (a == 0) {
        store32(p, c);
        return;
    }
    const uint32_t inv = 255 - a;
    p[0] = uint8_t((p[0] * inv + (c & 0xFF) * a) / 255);
    p[1] = uint8_t((p[1] * inv + ((c >> 8) & 0xFF) * a) / 255);
    p[2] = uint8_t((p[2] * inv + ((c >> 16) & 0xFF) * a) / 255);
}

}  // namespace tarv
