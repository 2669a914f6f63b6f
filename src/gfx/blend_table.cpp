// `cnvcopy`: source bytes looked up in a table of colours or frame numbers.
#include "gfx/blend_copy.h"

namespace tarv {

void table_copy(FrameAt to, SourceAt from, Extent size, const int32_t (&table)[256],
                const FrameStore& store, TouchReport* report) {
    Frame& dst = to.frame;
    const Frame& src = from.frame;
    if (!drawable(dst) || !drawable(src)) return;
    ClipOrigin o[2] = {to, from};
    int64_t cw = size.w, ch = size.h;
    if (!clip_frames(o, 2, cw, ch)) return;
    for (int64_t j = 0; j < ch; ++j) {
        const uint8_t* s = row_at(src, o[1].y + j);
        for (int64_t i = 0; i < cw; ++i) {
            // The source's byte: an 8-bit index, or a 32-bit pixel's low byte.
            const uint8_t v = src.bpp == 8 ? s[o[1].x + i] : s[(o[1].x + i) * 4];
            const uint32_t t = uint32_t(table[v]);
            uint32_t out = t;
            if (dst.bpp == 32 && t != 0 && t < 0x01000000u) {
                // A frame number: that frame's raw pixel at the same place in
                // the rectangle; a number naming no frame reads as 0.
                const Frame* f = store.at(int(t));
                if (f == nullptr) {
                    out = 0;
                } else if (f->pixels != nullptr && (f->bpp == 8 || f->bpp == 32) && i < f->width &&
                           j < f->height) {
                    const uint8_t* p = row_at(*f, j);
                    out = f->bpp == 8 ? p[i] : load32(p + i * 4);
                } else {
                    out = 0xFFFFFFFFu;  // outside that frame: pixel_raw's -1
                }
            }
            store_raw(dst, o[0].x + i, o[0].y + j, out);
        }
    }
    if (report) report->rect(o[0].x, o[0].y, cw, ch);
}

}  // namespace tarv
