/*
 * Holds the per-channel arithmetic for the additive and soft-light sprite blends, and the loop
 * that applies one of them over a clipped rectangle of a 32-bit frame. sprite_blend_copy reads
 * each source pixel as four bytes, or through the palette for 8-bit sources. It then runs the
 * chosen channel function on the three low bytes and sets the fourth byte to 255.
 */
#include "screen/sprite_blend.h"

#include <algorithm>

#include "gfx/frame.h"

namespace tarv {

uint8_t additive_channel(int b, int s, int sa, int a, bool source_has_alpha) {
    int out;
    if (source_has_alpha)
        out = ((s * sa / 255 + b) * a + b * (255 - a)) / 255;
    else
        out = b + ((s * a) >> 8);
    return uint8_t(std::min(255, out));
}

uint8_t soft_light_channel(int b, int s, int sa, int a) {
    // t runs from -32640 to 32385, so t + 32640 stays between 0 and 65025. Example: s 128 gives t
    // 0, and b 100 comes out as 99, nearly unchanged.
    int t = (s - 128) * sa;
    int r;
    if (t < 0)
        r = (2 * b * (t + 32640)) >> 16;
    else
        r = (2 * (256 * b - b * (t + 32640) / 256 + t) + 65280) / 256 - 256;
    int out = (b * (255 - a) + r * a) / 255;
    return uint8_t(std::clamp(out, 0, 255));
}

void sprite_blend_copy(FrameAt to, SourceAt from, Extent size, int a, int kind,
                       const ClipBox& clip) {
    Frame& dst = to.frame;
    const Frame& src = from.frame;
    const int dx = to.x, dy = to.y, sx = from.x, sy = from.y;
    // Anything other than a 32-bit destination and a 32- or 8-bit source returns without drawing.
    if (dst.bpp != 32 || (src.bpp != 32 && src.bpp != 8)) return;
    bool alpha = src.bpp == 32 && src.has_alpha;
    // The bounds also keep source coordinates inside the source. x0 ≥ dx - sx keeps x - dx + sx at
    // 0 or more, and x1 ≤ dx - sx + src.width keeps it below the width.
    int x0 = std::max({dx, clip.left, 0, dx - sx});
    int y0 = std::max({dy, clip.top, 0, dy - sy});
    int x1 = std::min({dx + size.w, clip.right + 1, dst.width, dx - sx + src.width});
    int y1 = std::min({dy + size.h, clip.bottom + 1, dst.height, dy - sy + src.height});
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            uint8_t* d = pixel_address(dst, x, y);
            const uint8_t* p = pixel_address(src, x - dx + sx, y - dy + sy);
            if (!d || !p) continue;
            uint32_t sp;
            if (src.bpp == 32)
                sp = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                     uint32_t(p[3]) << 24;
            else
                sp = src.palette[*p];
            int sa = alpha ? int(sp >> 24) : 255;
            for (int c = 0; c < 3; ++c) {
                int s = int((sp >> (8 * c)) & 0xFF);
                // Every kind other than 1 takes the soft-light path.
                d[c] = kind == 1 ? additive_channel(d[c], s, sa, a, alpha)
                                 : soft_light_channel(d[c], s, sa, a);
            }
            d[3] = 255;
        }
    }
}

}  // namespace tarv
