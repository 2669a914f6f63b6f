/*
 * Draws the `mozcopy` mosaic. A cell size below 2 hands the work to plain_copy. Otherwise the
 * destination and source rectangles are clipped together. Modes 0 and 2 map each destination pixel
 * to one source pixel. Modes 1 and 3 fill cells laid out from the middle with a single raw value
 * each.
 */
#include "gfx/mosaic_copy.h"

#include <algorithm>

namespace tarv {
namespace {

// pixel_raw, with points outside the source reading as 0.
inline uint32_t raw_or_zero(const Frame& f, int64_t x, int64_t y) {
    // Mirrored rows and cell centres can reach past the source, so those reads give 0 rather than
    // leaving the frame.
    if (x < 0 || y < 0 || x >= f.width || y >= f.height) return 0;
    const uint8_t* p = row_at(f, y);
    return f.bpp == 8 ? p[x] : load32(p + x * 4);
}

// Cells laid out from the middle of a span of n pixels: kx = ((n + 1) / 2 +
// cell - 1) / cell cells on each side of n / 2, each cut to 0..n.
template <typename F>
void middle_cells(int64_t n, int64_t cell, F&& f) {
    // For n = 10 and cell = 4: k = (5 + 3) / 4 = 2, the starts are -3, 1, 5 and 9, and clipping
    // leaves cells of widths 1, 4, 4 and 1.
    const int64_t k = ((n + 1) / 2 + cell - 1) / cell;
    for (int64_t c = 0; c < 2 * k; ++c) {
        const int64_t start = n / 2 + (c - k) * cell;
        const int64_t lo = std::max<int64_t>(start, 0), hi = std::min<int64_t>(start + cell, n);
        // Cells lying wholly outside 0..n are skipped, and n = 0 gives k = 0, so f is only ever
        // called with a width of at least 1.
        if (lo < hi) f(lo, hi - lo);
    }
}

}  // namespace

void mosaic_copy(FrameAt to, SourceAt from, Extent size, int cell, int mode, TouchReport* report) {
    if (cell < 2) {
        plain_copy(to, from, size, report);
        return;
    }
    Frame& dst = to.frame;
    const Frame& src = from.frame;
    if (mode < 0 || mode > 3 || !drawable(dst) || !drawable(src)) return;
    ClipOrigin o[2] = {to, from};
    int64_t cw = size.w, ch = size.h;
    // Both origins and the size shrink together, so source and destination stay matched; false
    // means nothing is left to draw.
    if (!clip_frames(o, 2, cw, ch)) return;
    const int64_t n = cell, x0 = o[0].x, y0 = o[0].y, s0x = o[1].x, s0y = o[1].y;
    if (mode == 0 || mode == 2) {
        for (int64_t j = 0; j < ch; ++j) {
            const int64_t l = j / n, t = j % n;
            // In mode 0 with n = 4, rows j = 0 to 3 read source rows 4, 3, 2 and 1 past the cell's
            // top, so each cell is reversed and shifted by one row. Mode 2 reads row n / 2, which
            // is 2 here.
            const int64_t y = mode == 0 ? s0y + (l + 1) * n - t : s0y + l * n + n / 2;
            for (int64_t i = 0; i < cw; ++i) {
                const int64_t k = i / n, r = i % n;
                const int64_t x = mode == 0 ? s0x + (k + 1) * n - r : s0x + k * n + n / 2;
                plot_inside(dst, x0 + i, y0 + j, colour_or_zero(src, x, y));
            }
        }
    } else {
        middle_cells(ch, n, [&](int64_t top, int64_t cell_h) {
            middle_cells(cw, n, [&](int64_t left, int64_t cell_w) {
                uint32_t colour;
                if (mode == 1) {
                    // This is the centre of the cell after clipping, so edge cells narrower than n
                    // still sample inside themselves.
                    colour = raw_or_zero(src, s0x + left + cell_w / 2, s0y + top + cell_h / 2);
                } else {
                    uint64_t r = 0, g = 0, b = 0;
                    for (int64_t y = top; y < top + cell_h; ++y) {
                        for (int64_t x = left; x < left + cell_w; ++x) {
                            const uint32_t p = raw_or_zero(src, s0x + x, s0y + y);
                            r += (p >> 16) & 0xFF;
                            g += (p >> 8) & 0xFF;
                            b += p & 0xFF;
                        }
                    }
                    // count is at least 1 because middle_cells passes only non-empty cells. Each
                    // channel's average is truncated, and the alpha byte of colour is left 0.
                    const uint64_t count = uint64_t(cell_w * cell_h);
                    colour = uint32_t((r / count) << 16 | (g / count) << 8 | (b / count));
                }
                for (int64_t y = top; y < top + cell_h; ++y) {
                    for (int64_t x = left; x < left + cell_w; ++x) {
                        store_raw(dst, x0 + x, y0 + y, colour);
                    }
                }
            });
        });
    }
    // The report covers the whole clipped rectangle in the destination.
    if (report) report->rect(x0, y0, cw, ch);
}

}  // namespace tarv
