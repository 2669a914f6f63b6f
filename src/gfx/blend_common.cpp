/*
 * Clips a set of frames against one shared rectangle. On that clipping, it copies a rectangle from
 * one frame to another, either raw row by row or colour by colour.
 */
#include "gfx/blend_common.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarv {

// For example, with two frames, a destination x of -3 and a source x of 5 with w = 10 are both
// shifted by 3, to 0 and 8, leaving w = 7. A source 12 wide then cuts w to 12 - 8 = 4. Shifts only
// add, so no earlier origin turns negative again.
bool clip_frames(ClipOrigin* o, int n, int64_t& w, int64_t& h) {
    for (int k = 0; k < n; ++k) {
        if (o[k].x < 0) {
            const int64_t d = -o[k].x;
            for (int j = 0; j < n; ++j) o[j].x += d;
            w -= d;
            o[k].x = 0;
        }
        if (o[k].y < 0) {
            const int64_t d = -o[k].y;
            for (int j = 0; j < n; ++j) o[j].y += d;
            h -= d;
            o[k].y = 0;
        }
    }
    for (int k = 0; k < n; ++k) {
        w = std::min(w, int64_t(o[k].frame->width) - o[k].x);
        h = std::min(h, int64_t(o[k].frame->height) - o[k].y);
    }
    return w >= 1 && h >= 1;
}

bool plain_copy(FrameAt to, SourceAt from, Extent size, TouchReport* report) {
    Frame& dst = to.frame;
    const Frame& src = from.frame;
    if (!drawable(dst) || !drawable(src)) return false;
    ClipOrigin o[2] = {to, from};
    int64_t cw = size.w, ch = size.h;
    if (!clip_frames(o, 2, cw, ch)) return false;
    if (src.bpp == dst.bpp && src.has_alpha == dst.has_alpha) {
        const size_t bytes = size_t(cw) * size_t(src.bpp / 8);
        // A frame copied onto itself may overlap: go through a row buffer.
        std::vector<uint8_t> tmp(&src == &dst ? bytes * size_t(ch) : 0);
        // The whole rectangle is buffered first, so overlapping rows in either direction are read
        // before any is overwritten. Distinct frames get an empty buffer.
        if (&src == &dst) {
            for (int64_t j = 0; j < ch; ++j) {
                std::memcpy(tmp.data() + size_t(j) * bytes,
                            row_at(src, o[1].y + j) + o[1].x * (src.bpp / 8), bytes);
            }
        }
        for (int64_t j = 0; j < ch; ++j) {
            const uint8_t* s = &src == &dst ? tmp.data() + size_t(j) * bytes
                                            : row_at(src, o[1].y + j) + o[1].x * (src.bpp / 8);
            std::memmove(row_at(dst, o[0].y + j) + o[0].x * (dst.bpp / 8), s, bytes);
        }
    } else {
        for (int64_t j = 0; j < ch; ++j) {
            for (int64_t i = 0; i < cw; ++i) {
                uint32_t c = colour_at(src, o[1].x + i, o[1].y + j);
                // Equal depths with different alpha flags also come here, so a 32-bit destination
                // always ends opaque.
                store_raw(dst, o[0].x + i, o[0].y + j, dst.bpp == 32 ? c | 0xFF000000u : c);
            }
        }
    }
    if (report) report->rect(o[0].x, o[0].y, cw, ch);
    return true;
}

}  // namespace tarv
