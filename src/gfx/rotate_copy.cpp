#include "gfx/rotate_copy.h"

#include <algorithm>
#include <cmath>

namespace tarv {
namespace {

__extension__ typedef __int128 wide;

// Real to integer, truncating, saturated to +-limit so that no position
// can overflow (such values lie far outside any frame anyway).
int64_t to_fixed(double v, double limit) {
    if (!std::isfinite(v)) return 0;
    return int64_t(std::clamp(v, -limit, limit));
}
constexpr double kPosLimit = 1099511627776.0;  // 2^40
constexpr double kStepLimit = 1073741824.0;    // 2^30
constexpr wide kRowLimit = wide(1) << 61;

int64_t saturate(wide v) {
    return int64_t(std::clamp(v, -kRowLimit, kRowLimit));
}

// Bilinear mix with 4-bit weights, red and blue in one word and green in
// another: every lane stays below 65536 (255 * 16 * 16), so the packed sums
// equal the per-channel ones. The alpha byte comes out 0.
inline uint32_t mix4(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx,
                     uint32_t fy) {
    const uint32_t gx = 16 - fx, gy = 16 - fy;
    const uint32_t rb = (((p00 & 0x00FF00FF) * gx + (p10 & 0x00FF00FF) * fx) * gy +
                         ((p01 & 0x00FF00FF) * gx + (p11 & 0x00FF00FF) * fx) * fy) >>
                        8;
    const uint32_t g = (((p00 & 0x0000FF00) * gx + (p10 & 0x0000FF00) * fx) * gy +
                        ((p01 & 0x0000FF00) * gx + (p11 & 0x0000FF00) * fx) * fy) >>
                       8;
    return (rb & 0x00FF00FF) | (g & 0x0000FF00);
}

}  // namespace

void rotate_copy(FrameAt to, Extent size, const Frame& src, PointF ab, PointF cd, float angle,
                 TouchReport* report) {
    Frame& dst = to.frame;
    const int dx = to.x, dy = to.y, w = size.w, h = size.h;
    const float a = ab.x, b = ab.y, c = cd.x, d = cd.y;
    if (!drawable(dst) || !drawable(src) || w <= 0 || h <= 0) return;
    // Centre offsets of the destination, of the source, and the two steps.
    const int64_t DX = (int64_t(w) + dx) * 2048 / 2 - int64_t(dx) * 2048;
    const int64_t DY = (int64_t(h) + dy) * 2048 / 2 - int64_t(dy) * 2048;
    const int64_t SX = to_fixed(float((a + c) * 1024.0f - a * 2048.0f), kPosLimit);
    const int64_t SY = to_fixed(float((b + d) * 1024.0f - b * 2048.0f), kPosLimit);
    const double theta = -double(angle);
    const int64_t KS = to_fixed(std::sin(theta) * double(c) / w * 2048, kStepLimit);
    const int64_t KC = to_fixed(std::cos(theta) * double(d) / h * 2048, kStepLimit);
    // Only the rows and columns that land inside the destination.
    const int64_t r0 = std::max<int64_t>(0, -int64_t(dy));
    const int64_t r1 = std::min<int64_t>(h, int64_t(dst.height) - dy);
    const int64_t c0 = std::max<int64_t>(0, -int64_t(dx));
    const int64_t c1 = std::min<int64_t>(w, int64_t(dst.width) - dx);
    if (r0 >= r1 || c0 >= c1) return;
    const bool words = dst.bpp == 32 && src.bpp == 32;
    const int64_t sw = src.width, sh = src.height;
    for (int64_t r = r0; r < r1; ++r) {
        const wide row = wide(2048) * r - DY;
        int64_t X = saturate(SX - wide(KS) * row / 2048 - wide(KC) * DX / 2048) + KC * c0;
        int64_t Y = saturate(SY + wide(KC) * row / 2048 - wide(KS) * DX / 2048) + KS * c0;
        uint8_t* drow = row_at(dst, dy + r);
        for (int64_t col = c0; col < c1; ++col, X += KC, Y += KS) {
            const int64_t ix = X >> 11, iy = Y >> 11;
            const uint32_t fx = uint32_t((X >> 7) & 15), fy = uint32_t((Y >> 7) & 15);
            uint32_t p00, p10, p01, p11;
            if (words && ix >= 0 && iy >= 0 && ix + 1 < sw && iy + 1 < sh) {
                // All four inside: read them straight from the two rows.
                const uint8_t* top = row_at(src, iy) + ix * 4;
                const uint8_t* below = top - src.stride();
                p00 = load32(top);
                p10 = load32(top + 4);
                p01 = load32(below);
                p11 = load32(below + 4);
            } else if (ix < -1 || iy < -1 || ix >= sw || iy >= sh) {
                p00 = p10 = p01 = p11 = 0;  // all four outside
            } else {
                p00 = colour_or_zero(src, ix, iy);
                p10 = colour_or_zero(src, ix + 1, iy);
                p01 = colour_or_zero(src, ix, iy + 1);
                p11 = colour_or_zero(src, ix + 1, iy + 1);
            }
            const uint32_t out = mix4(p00, p10, p01, p11, fx, fy);
            if (words) {
                store32(drow + (dx + col) * 4, out);
            } else {
                store_raw(dst, dx + col, dy + r, out);
            }
        }
    }
    if (report) report->rect(int64_t(dx) + c0, int64_t(dy) + r0, c1 - c0, r1 - r0);
}

}  // namespace tarv
