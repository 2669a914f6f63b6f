// `hzcopy`: scaling that filters in squared (gamma 2) colour space.
#include <algorithm>

#include "gfx/frame_ops.h"
#include "gfx/zoom_axis.h"
#include "gfx/zoom_copy.h"

namespace tarv {
namespace {

inline uint32_t channel(uint32_t c, int shift) {
    return (c >> shift) & 0xFF;
}

// Four neighbours interpolated with 8-bit weights: colours on squares, alpha linearly.
uint32_t interpolate(const DrawTables& t, uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11,
                     int32_t fx, int32_t fy) {
    // Four equal neighbours are returned unchanged, without a square and root round trip.
    if (p00 == p10 && p00 == p01 && p00 == p11) return p00;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t a = int32_t(channel(p00, shift)), b = int32_t(channel(p10, shift));
        const int32_t c = int32_t(channel(p01, shift)), d = int32_t(channel(p11, shift));
        // Squares up to 65025 times weights up to 255 stay within int32. With a = 0, b = 255 and
        // fx = 128 the mixed square is 32512, whose root is about 180 rather than the linear 127.
        const int32_t top = a * a + (((b * b - a * a) * fx) >> 8);
        const int32_t bottom = c * c + (((d * d - c * c) * fx) >> 8);
        const int32_t v = top + (((bottom - top) * fy) >> 8);
        out |= uint32_t(table_isqrt(t, v)) << shift;
    }
    const int32_t a = int32_t(p00 >> 24), b = int32_t(p10 >> 24);
    const int32_t c = int32_t(p01 >> 24), d = int32_t(p11 >> 24);
    const int32_t top = a + (((b - a) * fx) >> 8), bottom = c + (((d - c) * fx) >> 8);
    // Alpha mixes linearly in the same two steps.
    const int32_t alpha = top + (((bottom - top) * fy) >> 8);
    return out | (uint32_t(alpha & 0xFF) << 24);
}

// The source positions one destination position covers when shrinking, with
// weights out of 65536 of its footprint; positions outside the source are left out.
struct Footprint {
    // The weights for all drawn offsets lie in one flat vector; offset[m] and count[m] pick out
    // the slice for offset m.
    std::vector<int64_t> first, offset;  // per drawn offset: first position, start in `weight`
    std::vector<int32_t> count;
    std::vector<uint32_t> weight;
};

void footprints(const ZoomAxis& a, int64_t src_extent, Footprint& f) {
    const int64_t n = a.count();
    f.first.resize(size_t(n));
    f.offset.resize(size_t(n));
    f.count.resize(size_t(n));
    for (int64_t m = 0; m < n; ++m) {
        const int64_t i = a.index(a.k0 + m);
        f.offset[size_t(m)] = int64_t(f.weight.size());
        // A zero source size reads s0 alone at full weight; this can arise on the y axis, since
        // shrink is chosen by the x axis only.
        if (a.sn == 0) {
            f.first[size_t(m)] = a.s0;
            f.count[size_t(m)] = 1;
            f.weight.push_back(65536);
            continue;
        }
        // Footprint [i * sn, (i + 1) * sn) in units of 1 / dn source pixel.
        __extension__ typedef __int128 wide;
        const wide start = wide(i) * a.sn, end = start + a.sn;
        // lo_pix and hi_pix are the floor and ceiling of the footprint in whole source pixels;
        // clipping to the source may leave weights summing below 65536, which shrink divides out.
        const wide lo_pix = start / a.dn, hi_pix = (end + a.dn - 1) / a.dn;  // relative to s0
        const int64_t lo = std::max<int64_t>(int64_t(lo_pix) + a.s0, 0);
        const int64_t hi = std::min<int64_t>(int64_t(hi_pix) + a.s0, src_extent);
        f.first[size_t(m)] = lo;
        f.count[size_t(m)] = int32_t(std::max<int64_t>(hi - lo, 0));
        for (int64_t p = lo; p < hi; ++p) {
            const wide cell0 = wide(p - a.s0) * a.dn, cell1 = cell0 + a.dn;
            const wide overlap = std::min(end, cell1) - std::max(start, cell0);
            // The weight is the overlap with pixel p over the footprint length; e.g. dn = 2, sn =
            // 3, i = 0 covers [0, 3), so pixel 0 overlaps 2 (43690) and pixel 1 overlaps 1
            // (21845).
            f.weight.push_back(uint32_t(overlap * 65536 / a.sn));
        }
    }
}

void shrink(Frame& dst, const Frame& src, const ZoomAxis& ax, const ZoomAxis& ay,
            const DrawTables& t) {
    Footprint fx, fy;
    footprints(ax, src.width, fx);
    footprints(ay, src.height, fy);
    const bool opaque = !is_alpha(src);
    const int64_t x0 = ax.d0 + ax.k0, y0 = ay.d0 + ay.k0;
    for (int64_t r = 0; r < ay.count(); ++r) {
        for (int64_t c = 0; c < ax.count(); ++c) {
            // The sums are 64-bit because a weight product reaches 2^32 and a squared channel
            // 65025, so each term stays near 2^48.
            uint64_t sw = 0, sr = 0, sg = 0, sb = 0, sa = 0;
            for (int32_t v = 0; v < fy.count[size_t(r)]; ++v) {
                const int64_t y = fy.first[size_t(r)] + v;
                const uint64_t wy = fy.weight[size_t(fy.offset[size_t(r)] + v)];
                for (int32_t u = 0; u < fx.count[size_t(c)]; ++u) {
                    const int64_t x = fx.first[size_t(c)] + u;
                    const uint64_t w = wy * fx.weight[size_t(fx.offset[size_t(c)] + u)];
                    const uint32_t p = colour_at(src, x, y);
                    const uint64_t R = channel(p, 16), G = channel(p, 8), B = channel(p, 0);
                    sw += w;
                    sr += w * R * R;
                    sg += w * G * G;
                    sb += w * B * B;
                    // A source without alpha counts as fully opaque.
                    sa += w * (opaque ? 255 : p >> 24);
                }
            }
            // When no source pixel is covered, the destination pixel is left untouched.
            if (sw == 0) continue;
            const uint32_t out = (uint32_t(sa / sw) << 24) |
                                 (uint32_t(table_isqrt(t, int(sr / sw))) << 16) |
                                 (uint32_t(table_isqrt(t, int(sg / sw))) << 8) |
                                 uint32_t(table_isqrt(t, int(sb / sw)));
            store_raw(dst, x0 + c, y0 + r, out);
        }
    }
}

}  // namespace

void smooth_zoom_copy(FrameAt to, Extent dsize, SourceAt from, Extent ssize,
                      const DrawTables& tables, TouchReport* report) {
    Frame& dst = to.frame;
    const Frame& src = from.frame;
    if (!drawable(dst) || !drawable(src)) return;
    ZoomAxis ax, ay;
    if (!zoom_axis(to.x, dsize.w, from.x, ssize.w, dst.width, src.width, ax)) return;
    if (!zoom_axis(to.y, dsize.h, from.y, ssize.h, dst.height, src.height, ay)) return;
    const int64_t x0 = ax.d0 + ax.k0, y0 = ay.d0 + ay.k0;
    // The x axis alone decides. Equal sizes also take the area path, where each footprint is one
    // pixel at full weight, and the y axis follows the chosen method whichever way it scales.
    if (ax.sn >= ax.dn) {
        shrink(dst, src, ax, ay, tables);
    } else {
        // Weights (remainder * 256) / size, computed once per column and row.
        std::vector<int32_t> wx(size_t(ax.count())), wy(size_t(ay.count()));
        // The remainder over dn is the fractional source position, here in 1/256; e.g. dn = 4, sn
        // = 2 gives remainders 0 and 2, weights 0 and 128.
        for (size_t c = 0; c < wx.size(); ++c) wx[c] = int32_t(ax.rem[c] * 256 / ax.dn);
        for (size_t r = 0; r < wy.size(); ++r) wy[r] = int32_t(ay.rem[r] * 256 / ay.dn);
        for (int64_t r = 0; r < ay.count(); ++r) {
            const int64_t y = ay.pos[size_t(r)];
            for (int64_t c = 0; c < ax.count(); ++c) {
                const int64_t x = ax.pos[size_t(c)];
                // The right and lower neighbours can lie past the source edge, hence
                // colour_or_zero rather than colour_at.
                const uint32_t out =
                    interpolate(tables, colour_or_zero(src, x, y), colour_or_zero(src, x + 1, y),
                                colour_or_zero(src, x, y + 1), colour_or_zero(src, x + 1, y + 1),
                                wx[size_t(c)], wy[size_t(r)]);
                store_raw(dst, x0 + c, y0 + r, out);
            }
        }
    }
    // Reports the whole clipped rectangle, including any pixels shrink left untouched.
    if (report) report->rect(x0, y0, ax.count(), ay.count());
}

}  // namespace tarv
