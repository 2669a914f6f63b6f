// `modcopy` and `uvcopy`: copies steered by a map frame. The map is read
// pixel by pixel from (mx, my): a 24-bit pixel carries two 12-bit fields
// (white is skipped), an 8-bit pixel one byte (0 is skipped).
#include <algorithm>

#include "gfx/blend_copy.h"

namespace tarv {
namespace {

bool map_readable(const Frame& m) {
    return m.pixels != nullptr && m.width > 0 && m.height > 0 &&
           (m.bpp == 8 || m.bpp == 24 || m.bpp == 32);
}

// The part of 0..n-1 where both the destination and the map lie inside their
// frames; every other position is skipped by the per-pixel checks anyway.
void span(int64_t d, int64_t dsize, int64_t m, int64_t msize, int64_t n, int64_t& lo, int64_t& hi) {
    lo = std::max<int64_t>({0, -d, -m});
    hi = std::min<int64_t>({n, dsize - d, msize - m});
}

// Fields of a 24-bit map pixel; false for white.
inline bool map_fields(const uint8_t* p, int32_t& u, int32_t& v) {
    if ((p[0] & p[1] & p[2]) == 0xFF) return false;
    u = p[0] + ((p[1] & 0x0F) << 8);
    v = (p[1] >> 4) + (p[2] << 4);
    return true;
}

}  // namespace

void displace_copy(FrameAt to, SourceAt from, SourceAt map_at, Extent size, int scale,
                   TouchReport* report) {
    Frame& dst = to.frame;
    const Frame &src = from.frame, &map = map_at.frame;
    const int dx = to.x, dy = to.y, sx = from.x, sy = from.y, mx = map_at.x, my = map_at.y;
    if (!drawable(dst) || !map_readable(map) || (map.bpp != 8 && map.bpp != 24)) return;
    if (src.bpp != 8 && src.bpp != 32) return;
    int64_t i0, i1, j0, j1;
    span(dx, dst.width, mx, map.width, size.w, i0, i1);
    span(dy, dst.height, my, map.height, size.h, j0, j1);
    if (i0 >= i1 || j0 >= j1) return;
    for (int64_t j = j0; j < j1; ++j) {
        const uint8_t* mrow = row_at(map, my + j);
        for (int64_t i = i0; i < i1; ++i) {
            int64_t ox, oy;
            if (map.bpp == 24) {
                int32_t u, v;
                if (!map_fields(mrow + (mx + i) * 3, u, v)) continue;
                ox = u >= 2048 ? u - 4096 : u;
                oy = v >= 2048 ? v - 4096 : v;
            } else {
                const int32_t m = mrow[mx + i];
                if (m == 0) continue;
                ox = int64_t((m & 15) - 8) * scale / 16;
                oy = int64_t((m >> 4) - 8) * scale / 16;
            }
            const uint32_t c = colour_or_zero(src, sx + i + ox, sy + j + oy);
            store_raw(dst, dx + i, dy + j, c);
        }
    }
    if (report) report->rect(int64_t(dx) + i0, int64_t(dy) + j0, i1 - i0, j1 - j0);
}

void uv_copy(FrameAt to, const Frame& src, SourceAt map_at, Extent size, TouchReport* report) {
    Frame& dst = to.frame;
    const Frame& map = map_at.frame;
    const int dx = to.x, dy = to.y, mx = map_at.x, my = map_at.y;
    if (!drawable(dst) || !map_readable(map)) return;
    if (src.bpp != 8 && src.bpp != 32) return;
    if (map.bpp == 32 && dst.bpp != 32) return;  // an 8-bit destination is left alone
    int64_t i0, i1, j0, j1;
    span(dx, dst.width, mx, map.width, size.w, i0, i1);
    span(dy, dst.height, my, map.height, size.h, j0, j1);
    if (i0 >= i1 || j0 >= j1) return;
    for (int64_t j = j0; j < j1; ++j) {
        const uint8_t* mrow = row_at(map, my + j);
        for (int64_t i = i0; i < i1; ++i) {
            const int64_t x = dx + i, y = dy + j;
            if (map.bpp == 32) {
                const uint32_t m = load32(mrow + (mx + i) * 4);
                if ((m >> 24) == 0) continue;
                const uint32_t c = colour_or_zero(src, m & 0xFFF, (m >> 12) & 0xFFF);
                const uint32_t a = c >> 24;
                uint8_t* d = row_at(dst, y) + x * 4;
                for (int k = 0; k < 3; ++k) {
                    d[k] = uint8_t((d[k] * (255 - a) + ((c >> (8 * k)) & 0xFF) * a) / 255);
                }
                d[3] = 0xFF;
            } else if (map.bpp == 24) {
                int32_t u, v;
                if (!map_fields(mrow + (mx + i) * 3, u, v)) continue;
                store_raw(dst, x, y, colour_or_zero(src, u, v));
            } else {
                if (mrow[mx + i] == 0) continue;
                store_raw(dst, x, y, colour_or_zero(src, 0, 0));
            }
        }
    }
    if (report) report->rect(int64_t(dx) + i0, int64_t(dy) + j0, i1 - i0, j1 - j0);
}

}  // namespace tarv
