// `gcopy` (tinted grey) and `ncopy` (negative).
#include "gfx/blend_copy.h"

namespace tarv {

void grey_copy(FrameAt to, SourceAt from, Extent size, uint32_t tint, TouchReport* report) {
    Frame& dst = to.frame;
    const Frame& src = from.frame;
    if (!drawable(dst) || !drawable(src)) return;
    ClipOrigin o[2] = {to, from};
    int64_t cw = size.w, ch = size.h;
    if (!clip_frames(o, 2, cw, ch)) return;
    // The tint's top byte is the weight of the tinted grey against the source channel, out of 256.
    const uint32_t a = tint >> 24;
    const bool alpha_src = is_alpha(src);
    for (int64_t j = 0; j < ch; ++j) {
        for (int64_t i = 0; i < cw; ++i) {
            const uint32_t s = colour_at(src, o[1].x + i, o[1].y + j);
            // Skipped pixels leave the destination untouched: alpha 0 on an alpha source,
            // otherwise low 24 bits equal to 0x00FF00.
            if (alpha_src ? (s >> 24) == 0 : (s & 0x00FFFFFF) == 0x0000FF00) continue;
            // The weights 5, 6 and 1 sum to 12, so lum peaks at 12 * 255 = 3060; dividing by 3060
            // below scales each tint byte from 0 for black to its full value for white.
            const uint32_t lum = 5 * ((s >> 16) & 0xFF) + 6 * ((s >> 8) & 0xFF) + (s & 0xFF);
            uint32_t out = s & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t t = ((tint >> shift) & 0xFF) * lum / 3060;
                // With a = 0 the source byte is kept, and with a = 255 it is (255 * t + s) >> 8,
                // almost t; alpha comes from the source.
                out |= ((t * a + (256 - a) * ((s >> shift) & 0xFF)) >> 8) << shift;
            }
            store_raw(dst, o[0].x + i, o[0].y + j, out);
        }
    }
    if (report) report->rect(o[0].x, o[0].y, cw, ch);
}

void negative_copy(FrameAt to, SourceAt from, Extent size, TouchReport* report) {
    Frame& dst = to.frame;
    const Frame& src = from.frame;
    if (!drawable(dst) || !drawable(src)) return;
    ClipOrigin o[2] = {to, from};
    int64_t cw = size.w, ch = size.h;
    if (!clip_frames(o, 2, cw, ch)) return;
    if (src.bpp == dst.bpp) {
        const int64_t bytes = cw * (dst.bpp / 8);
        for (int64_t j = 0; j < ch; ++j) {
            uint8_t* d = row_at(dst, o[0].y + j) + o[0].x * (dst.bpp / 8);
            const uint8_t* s = row_at(src, o[1].y + j) + o[1].x * (src.bpp / 8);
            // Bytes are complemented directly, so on 32-bit frames the alpha byte is inverted too.
            for (int64_t k = 0; k < bytes; ++k) d[k] = uint8_t(~s[k]);
        }
    } else {
        for (int64_t j = 0; j < ch; ++j) {
            for (int64_t i = 0; i < cw; ++i) {
                // Mixed depths go through colour_at, and the complemented colour is plotted.
                plot_inside(dst, o[0].x + i, o[0].y + j, ~colour_at(src, o[1].x + i, o[1].y + j));
            }
        }
    }
    if (report) report->rect(o[0].x, o[0].y, cw, ch);
}

}  // namespace tarv
