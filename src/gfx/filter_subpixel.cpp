/*
 * Copies a rectangle from a fractional source position, building each destination pixel from the
 * four source pixels around it, weighted by the fractional offsets. An integral position is handed
 * to plain_copy. Otherwise both frames are clipped together, lookup tables are built once per
 * call, and each colour channel is summed through them. Only 32-bit destinations are written and
 * reported.
 */
#include "gfx/filter_subpixel.h"

#include <algorithm>
#include <cmath>

namespace tarv {
namespace {

// Truncation toward zero of a table entry, kept inside 0..255.
inline int32_t entry(double v) {
    // NaN and non-positive values give 0.
    if (!(v > 0)) return 0;
    return v >= 255 ? 255 : int32_t(v);
}

}  // namespace

void subpixel_copy(FrameAt to, const Frame& src, PointF from, Extent size, float exponent,
                   TouchReport* report) {
    Frame& dst = to.frame;
    const float sx = from.x, sy = from.y;
    if (!std::isfinite(sx) || !std::isfinite(sy)) return;
    const double fsx = std::floor(double(sx)), fsy = std::floor(double(sy));
    if (fsx < INT32_MIN || fsx > INT32_MAX || fsy < INT32_MIN || fsy > INT32_MAX) return;
    const int ix = int(fsx), iy = int(fsy);
    const double fx = double(sx) - fsx, fy = double(sy) - fsy;
    if (fx == 0 && fy == 0) {
        plain_copy(to, {src, ix, iy}, size, report);
        return;
    }
    if (!drawable(dst) || !drawable(src)) return;
    ClipOrigin o[2] = {to, SourceAt{src, ix, iy}};
    int64_t cw = size.w, ch = size.h;
    if (!clip_frames(o, 2, cw, ch)) return;
    // An exponent of 0 (or one that is not a positive number) would make the
    // tables infinite: such a call interpolates linearly.
    const double g = std::isfinite(exponent) && exponent > 0 ? double(exponent) : 1.0;
    int32_t out[256], wa[256], wb[256] = {}, wc[256] = {}, wd[256] = {};
    for (int i = 0; i < 256; ++i) {
        // The out table undoes the exponent, and the w tables already hold each weight; with
        // exponent 1, fx 0.25 and fy 0, a channel of 200 beside a right neighbour of 100 gives wa
        // 150 plus wb 25, which is 175, and out[175] is 175.
        out[i] = entry(255 * std::pow(i / 255.0, 1 / g));
        const double v = 255 * std::pow(i / 255.0, g);
        wa[i] = entry(v * (1 - fx) * (1 - fy));
        if (fx > 0) wb[i] = entry(v * fx * (1 - fy));
        if (fy > 0) wc[i] = entry(v * (1 - fx) * fy);
        if (fx > 0 && fy > 0) wd[i] = entry(v * fx * fy);
    }
    if (dst.bpp == 32) {
        for (int64_t j = 0; j < ch; ++j) {
            const int64_t y = o[1].y + j;
            for (int64_t i = 0; i < cw; ++i) {
                const int64_t x = o[1].x + i;
                const uint32_t p00 = colour_at(src, x, y), p10 = colour_or_zero(src, x + 1, y);
                const uint32_t p01 = colour_or_zero(src, x, y + 1);
                const uint32_t p11 = colour_or_zero(src, x + 1, y + 1);
                uint32_t word = 0;
                // Only the three low bytes are computed, so the top byte of the stored word is 0.
                for (int shift = 0; shift < 24; shift += 8) {
                    const int32_t t = wa[(p00 >> shift) & 0xFF] + wb[(p10 >> shift) & 0xFF] +
                                      wc[(p01 >> shift) & 0xFF] + wd[(p11 >> shift) & 0xFF];
                    word |= uint32_t(out[std::clamp(t, 0, 255)]) << shift;
                }
                store32(row_at(dst, o[0].y + j) + (o[0].x + i) * 4, word);
            }
        }
    }
    // Other depths draw nothing and report nothing.
    if (dst.bpp != 32) return;
    if (report) report->rect(o[0].x, o[0].y, cw, ch);
}

}  // namespace tarv
