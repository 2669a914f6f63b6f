/*
 * Dissolve fill and copy share one shape. Each clips the rectangle against its frames, then
 * computes dissolve_threshold for every pixel from its column and row relative to the clipped
 * origin. It touches only the pixels whose threshold takes_part puts in [low, high), and reports
 * the clipped rectangle once at the end.
 */
#include "gfx/dissolve.h"

namespace tarv {
namespace {

inline bool takes_part(uint32_t t, int low, int high) {
    // Compared in 64 bits, so any int bounds work; low >= high selects nothing, and low 0 with
    // high 256 selects every threshold 0..255.
    return int64_t(low) <= int64_t(t) && int64_t(t) < int64_t(high);
}

}  // namespace

void dissolve_fill(FrameAt at, Extent size, uint32_t colour, int low, int high,
                   const DrawTables& tables, TouchReport* report) {
    Frame& frame = at.frame;
    if (!drawable(frame)) return;
    ClipOrigin o[1] = {at};
    int64_t cw = size.w, ch = size.h;
    if (!clip_frames(o, 1, cw, ch)) return;
    for (int64_t r = 0; r < ch; ++r) {
        uint8_t* row = row_at(frame, o[0].y + r);
        for (int64_t c = 0; c < cw; ++c) {
            if (!takes_part(dissolve_threshold(tables, c, r), low, high)) continue;
            if (frame.bpp == 8) {
                row[o[0].x + c] = uint8_t(colour);
            } else {
                store32(row + (o[0].x + c) * 4, colour);
            }
        }
    }
    if (report) report->rect(o[0].x, o[0].y, cw, ch);
}

void dissolve_copy(FrameAt to, SourceAt from, Extent size, int low, int high,
                   const DrawTables& tables, TouchReport* report) {
    Frame& dst = to.frame;
    const Frame& src = from.frame;
    if (!drawable(dst) || !drawable(src)) return;
    ClipOrigin o[2] = {to, from};
    int64_t cw = size.w, ch = size.h;
    if (!clip_frames(o, 2, cw, ch)) return;
    for (int64_t r = 0; r < ch; ++r) {
        uint8_t* d = row_at(dst, o[0].y + r);
        const uint8_t* s = row_at(src, o[1].y + r);
        for (int64_t c = 0; c < cw; ++c) {
            if (!takes_part(dissolve_threshold(tables, c, r), low, high)) continue;
            const int64_t xd = o[0].x + c, xs = o[1].x + c;
            if (dst.bpp == 8 && src.bpp == 8) {
                // An 8-bit source index of 0xFF counts as transparent and is left out.
                if (s[xs] != 0xFF) d[xd] = s[xs];
            } else if (dst.bpp == 32 && src.bpp == 32) {
                // 32 to 32 copies the raw word, alpha included, with no key.
                store32(d + xd * 4, load32(s + xs * 4));
            } else {
                const uint32_t v = colour_at(src, xs, o[1].y + r);
                // Mixed depth: a source colour whose low byte is 0xFF is skipped.
                if ((v & 0xFF) == 0xFF) continue;
                if (dst.bpp == 8) {
                    d[xd] = uint8_t(v);
                } else {
                    // Only the low byte survives the mask, so the upper three bytes of the stored
                    // word are 0.
                    store32(d + xd * 4, v & 0xFF);
                }
            }
        }
    }
    if (report) report->rect(o[0].x, o[0].y, cw, ch);
}

}  // namespace tarv
