// `copytrape`: a source rectangle stretched onto a trapezoid whose parallel
// edges are horizontal (rows between the top and bottom edges) or vertical
// (columns between the left and right edges).
#include <algorithm>
#include <cmath>

#include "gfx/transform_copy.h"

namespace tarv {
namespace {

__extension__ typedef __int128 wide;

constexpr double kCoordLimit = 1073741824.0;  // 2^30

inline double limit(float v) {
    return std::clamp(double(v), -kCoordLimit, kCoordLimit);
}

// One trapezoid in "lines" (rows of a horizontal trapezoid, columns of a
// vertical one): lines run between the parallel edges at a0 and a1 (line
// coordinates), the line at a0 spans from b_lo0 to b_hi0 and the line at a1
// from b_lo1 to b_hi1 (coordinates along the line). Source line coordinate
// s_a1..s_a2, source coordinate along the line s_b1..s_b2. `put` receives
// (line, position, source line, source position).
template <typename Put>
void stretch(double a0, double a1, double blo0, double bhi0, double blo1, double bhi1,
             int64_t line_extent, int64_t pos_extent, int64_t sa1, int64_t sa2, int64_t sb1,
             int64_t sb2, Put&& put) {
    int64_t ra, rb;
    if (a1 <= a0) {
        ra = int64_t(std::floor(a0));
        rb = int64_t(std::ceil(a1));
    } else {
        ra = int64_t(std::ceil(a0));
        rb = int64_t(std::floor(a1));
    }
    const int64_t n = rb - ra;
    if (n == 0) return;  // zero height: the division by it is undefined
    const int64_t first = std::max<int64_t>(std::min(ra, rb), 0);
    const int64_t last = std::min<int64_t>(std::max(ra, rb), line_extent - 1);
    const int64_t sb = sb2 - sb1;
    for (int64_t line = first; line <= last; ++line) {
        const int64_t t = line - ra;
        const int64_t sline = sa1 + int64_t(wide(t) * (sa2 - sa1) / n);
        const int64_t lo = int64_t(std::ceil(blo0 + double(t) * (blo1 - blo0) / double(n)));
        const int64_t hi = int64_t(std::floor(bhi0 + double(t) * (bhi1 - bhi0) / double(n)));
        if (hi <= lo) continue;  // ends that coincide (or cross): nothing to stretch over
        const int64_t span = hi - lo;
        const int64_t from = std::max<int64_t>(lo, 0), to = std::min<int64_t>(hi, pos_extent - 1);
        int64_t acc = int64_t(wide(from - lo) * sb / span) * 65536;
        const int64_t step = sb * 65536 / span;
        for (int64_t p = from; p <= to; ++p, acc += step) put(line, p, sline, sb1 + (acc >> 16));
    }
}

}  // namespace

void trapezoid_copy(Frame& dst, const PointF (&corners)[4], const Frame& src, Point s1, Point s2,
                    TouchReport* report) {
    const float x1 = corners[0].x, y1 = corners[0].y, x2 = corners[1].x, y2 = corners[1].y;
    const float x3 = corners[2].x, y3 = corners[2].y, x4 = corners[3].x, y4 = corners[3].y;
    const int sx1 = s1.x, sy1 = s1.y, sx2 = s2.x, sy2 = s2.y;
    if (!drawable(dst) || !drawable(src)) return;
    for (float f : {x1, y1, x2, y2, x3, y3, x4, y4}) {
        if (!std::isfinite(f)) return;
    }
    const bool words = dst.bpp == 32 && src.bpp == 32;
    auto copy_pixel = [&](int64_t x, int64_t y, int64_t u, int64_t v) {
        if (u < 0 || v < 0 || u >= src.width || v >= src.height) return;
        if (words) {
            store32(row_at(dst, y) + x * 4, load32(row_at(src, v) + u * 4));
        } else {
            store_raw(dst, x, y, colour_at(src, u, v));
        }
    };
    if (y1 == y2 && y3 == y4) {
        stretch(limit(y1), limit(y3), limit(x1), limit(x2), limit(x3), limit(x4), dst.height,
                dst.width, sy1, sy2, sx1, sx2,
                [&](int64_t y, int64_t x, int64_t v, int64_t u) { copy_pixel(x, y, u, v); });
    } else if (x1 == x3 && x2 == x4) {
        stretch(limit(x1), limit(x2), limit(y1), limit(y3), limit(y2), limit(y4), dst.width,
                dst.height, sx1, sx2, sy1, sy2,
                [&](int64_t x, int64_t y, int64_t u, int64_t v) { copy_pixel(x, y, u, v); });
    } else {
        return;
    }
    if (report) {
        for (const PointF& v : corners) report->add(int64_t(limit(v.x)), int64_t(limit(v.y)));
    }
}

}  // namespace tarv
