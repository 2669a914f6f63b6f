/*
 * Nearest-neighbour scaled copy. Both axes go through zoom_axis, which gives a clipped destination
 * run and a source position for each drawn column and row. Each drawn row is then filled from its
 * source row in one of four ways: plot_inside calls that skip zero alpha, a repeat of the previous
 * row, raw 32- or 8-bit copies, or colour-by-colour conversion.
 */
#include "gfx/zoom_copy.h"

#include <cstring>

#include "gfx/zoom_axis.h"

namespace tarv {

void zoom_copy(FrameAt to, Extent dsize, SourceAt from, Extent ssize, TouchReport* report) {
    Frame& dst = to.frame;
    const Frame& src = from.frame;
    if (!drawable(dst) || !drawable(src)) return;
    ZoomAxis ax, ay;
    if (!zoom_axis(to.x, dsize.w, from.x, ssize.w, dst.width, src.width, ax)) return;
    if (!zoom_axis(to.y, dsize.h, from.y, ssize.h, dst.height, src.height, ay)) return;
    const int64_t cols = ax.count(), rows = ay.count();
    const int64_t x0 = ax.d0 + ax.k0, y0 = ay.d0 + ay.k0;
    const int32_t* xs = ax.pos.data();
    const bool blend = is_alpha(src) && !is_alpha(dst);
    const bool same = &src == &dst;
    for (int64_t r = 0; r < rows; ++r) {
        const int32_t sy_r = ay.pos[size_t(r)];
        uint8_t* d = row_at(dst, y0 + r);
        const uint8_t* s = row_at(src, sy_r);
        // An alpha source on a non-alpha destination skips pixels whose alpha byte is 0 and passes
        // the rest to plot_inside.
        if (blend) {
            for (int64_t c = 0; c < cols; ++c) {
                const uint32_t v = load32(s + int64_t(xs[c]) * 4);
                if ((v >> 24) != 0) plot_inside(dst, x0 + c, y0 + r, v);
            }
            continue;
        }
        // A row that repeats the previous source row repeats its result too.
        if (!same && r > 0 && ay.pos[size_t(r - 1)] == sy_r) {
            const int bytes = dst.bpp / 8;
            std::memcpy(d + x0 * bytes, row_at(dst, y0 + r - 1) + x0 * bytes, size_t(cols * bytes));
            continue;
        }
        if (dst.bpp == 32 && src.bpp == 32) {
            uint8_t* out = d + x0 * 4;
            for (int64_t c = 0; c < cols; ++c) {
                std::memcpy(out + c * 4, s + int64_t(xs[c]) * 4, 4);
            }
        } else if (dst.bpp == 8 && src.bpp == 8) {
            for (int64_t c = 0; c < cols; ++c) d[x0 + c] = s[xs[c]];
        } else {
            for (int64_t c = 0; c < cols; ++c) {
                store_raw(dst, x0 + c, y0 + r, colour_at(src, xs[c], sy_r));
            }
        }
    }
    if (report) report->rect(x0, y0, cols, rows);
}

}  // namespace tarv
