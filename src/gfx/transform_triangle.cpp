// `copytrans`: triangle-to-triangle copy, a scanline rasteriser with affine
// source coordinates.
#include <algorithm>
#include <cmath>
#include <utility>

#include "gfx/transform_copy.h"

namespace tarv {
namespace {

// Coordinates are kept within +-2^30 so that the 16.16 stepping cannot overflow.
constexpr double kCoordLimit = 1073741824.0;

struct Vertex {
    double x, y, u, v;  // destination point and its source point
};

inline double limit(float v) {
    return std::clamp(double(v), -kCoordLimit, kCoordLimit);
}

// The crossing of row y with the edge a-b; an edge of zero height gives b.
Vertex crossing(const Vertex& a, const Vertex& b, double y) {
    if (b.y == a.y) return b;
    const double t = (y - a.y) / (b.y - a.y);
    return {a.x + t * (b.x - a.x), y, a.u + t * (b.u - a.u), a.v + t * (b.v - a.v)};
}

inline int64_t fixed16(double v) {
    return int64_t(std::clamp(v * 65536.0, -9.0e18 / 4, 9.0e18 / 4));
}

// A source pixel written onto the destination: an alpha source blends by its
// own alpha, other 32-bit sources store their word, other depths the colour raw.
// An opacity below 255 (rotated additive sprites) scales the alpha used.
inline void put_mapped(Frame& dst, const Frame& src, int64_t x, int64_t y, int64_t u, int64_t v,
                       int32_t opacity) {
    if (dst.bpp == 32 && src.bpp == 32) {
        const uint32_t s = load32(row_at(src, v) + u * 4);
        uint8_t* d = row_at(dst, y) + x * 4;
        if (!is_alpha(src) && opacity >= 255) {
            store32(d, s);
            return;
        }
        int32_t a = is_alpha(src) ? int32_t(s >> 24) : 255;
        if (opacity < 255) a = a * std::max(opacity, 0) / 255;
        if (a == 255) {
            store32(d, s);
        } else if (a != 0) {
            for (int k = 0; k < 3; ++k) {
                const int32_t sc = int32_t((s >> (8 * k)) & 0xFF), dc = d[k];
                d[k] = uint8_t(dc + (((sc - dc) * a) >> 8));
            }
            d[3] = 0xFF;
        }
        return;
    }
    store_raw(dst, x, y, colour_at(src, u, v));
}

}  // namespace

void triangle_copy(Frame& dst, const PointF (&to)[3], const Frame& src, const PointF (&from)[3],
                   TouchReport* report, int opacity) {
    if (!drawable(dst) || !drawable(src)) return;
    Vertex p[3];
    for (int k = 0; k < 3; ++k) {
        for (float f : {to[k].x, to[k].y, from[k].x, from[k].y}) {
            if (!std::isfinite(f)) return;
        }
        p[k] = {limit(to[k].x), limit(to[k].y), limit(from[k].x), limit(from[k].y)};
    }
    // Sort by destination y; a vertex moves up only past a strictly larger y.
    for (int i = 1; i < 3; ++i) {
        for (int j = i; j > 0 && p[j].y < p[j - 1].y; --j) std::swap(p[j], p[j - 1]);
    }
    const Vertex &top = p[0], &mid = p[1], &bot = p[2];
    const int64_t y0 = std::max<int64_t>(int64_t(std::ceil(top.y)), 0);
    const int64_t y1 = std::min<int64_t>(int64_t(std::floor(bot.y)), dst.height - 1);
    for (int64_t y = y0; y <= y1; ++y) {
        Vertex l = crossing(top, bot, double(y));
        Vertex r =
            double(y) < mid.y ? crossing(top, mid, double(y)) : crossing(mid, bot, double(y));
        if (r.x < l.x) std::swap(l, r);
        const int64_t xs = int64_t(std::ceil(l.x)), xe = int64_t(std::floor(r.x));
        const double span = r.x - l.x;
        const int64_t du = span > 0 ? fixed16((r.u - l.u) / span) : 0;
        const int64_t dv = span > 0 ? fixed16((r.v - l.v) / span) : 0;
        const int64_t from = std::max<int64_t>(xs, 0), to = std::min<int64_t>(xe, dst.width - 1);
        if (from > to) continue;
        // Step limits keep u and v inside the 64-bit range over any row.
        const int64_t su = std::clamp<int64_t>(du, -(int64_t(1) << 31), int64_t(1) << 31);
        const int64_t sv = std::clamp<int64_t>(dv, -(int64_t(1) << 31), int64_t(1) << 31);
        int64_t u = fixed16(l.u) + (from - xs) * su;
        int64_t v = fixed16(l.v) + (from - xs) * sv;
        for (int64_t x = from; x <= to; ++x, u += su, v += sv) {
            const int64_t iu = u >> 16, iv = v >> 16;
            if (iu < 0 || iv < 0 || iu >= src.width || iv >= src.height) continue;
            put_mapped(dst, src, x, y, iu, iv, opacity);
        }
    }
    if (report) {
        for (const PointF& v : to) report->add(int64_t(limit(v.x)), int64_t(limit(v.y)));
    }
}

}  // namespace tarv
