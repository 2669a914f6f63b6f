// The cross-fade behind `blendcopy` and `acopy`.
#include "gfx/blend_copy.h"

#include <algorithm>

#include "gfx/blend_rows.h"

namespace tarv {
namespace {

inline bool blue_key(uint32_t s) {
    return (s & 0x00FFFFFF) == 0x000000FF;
}

// Rows are stored bottom-up: walking j from the last row to the first reads
// and writes memory in ascending order, which the prefetchers follow best.
// Only a frame blended onto itself must keep its top-down order (it reads
// rows it may already have written).
inline int64_t memory_order_row(int64_t k, int64_t ch, bool in_place) {
    return in_place ? k : ch - 1 - k;
}

// Straight-alpha source over destination. sa may reach 256 at rate 256;
// the channel and alpha results are capped at 255 so that they cannot
// spill into the neighbouring byte.
inline uint32_t over_alpha(uint32_t s, uint32_t d, uint32_t sa) {
    const uint32_t da = d >> 24;
    if (da == 0) return (std::min(sa, 255u) << 24) | (s & 0x00FFFFFF);
    const uint32_t den = (255 - da) * sa + 255 * da;
    uint32_t out = std::min(den / 255, 255u) << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        const uint32_t c = (255 * (sc * sa + dc * da) - dc * sa * da) / den;
        out |= std::min(c, 255u) << shift;
    }
    return out;
}

// dst is srcA: srcB blended over the destination.
void blend_onto(FrameAt to, SourceAt a, SourceAt b, Extent size, int rate, TouchReport* report) {
    Frame& dst = to.frame;
    const Frame& srcB = b.frame;
    ClipOrigin o[3] = {to, a, b};
    int64_t cw = size.w, ch = size.h;
    if (!clip_frames(o, 3, cw, ch)) return;
    const int64_t x0 = o[0].x, y0 = o[0].y, sx0 = o[2].x, sy0 = o[2].y;
    const bool dst_alpha = is_alpha(dst), src_alpha = is_alpha(srcB);
    const bool self_blend = &srcB == &dst;
    bool drew = true;
    if (dst_alpha && src_alpha) {
        for (int64_t k = 0; k < ch; ++k) {
            const int64_t j = memory_order_row(k, ch, self_blend);
            uint8_t* d = row_at(dst, y0 + j) + x0 * 4;
            const uint8_t* s = row_at(srcB, sy0 + j) + sx0 * 4;
            for (int64_t i = 0; i < cw; ++i, d += 4, s += 4) {
                const uint32_t sv = load32(s);
                const uint32_t sa = (sv >> 24) * uint32_t(rate) / 255;
                if (sa == 0) continue;  // den = 255 * da: the pixel comes out unchanged
                store32(d, over_alpha(sv, load32(d), sa));
            }
        }
    } else if (dst_alpha) {
        // An 8-bit source contributes its index byte.
        for (int64_t k = 0; k < ch; ++k) {
            const int64_t j = memory_order_row(k, ch, self_blend);
            uint8_t* d = row_at(dst, y0 + j) + x0 * 4;
            const uint8_t* s = row_at(srcB, sy0 + j);
            for (int64_t i = 0; i < cw; ++i, d += 4) {
                const uint32_t sv = srcB.bpp == 32 ? load32(s + (sx0 + i) * 4) : s[sx0 + i];
                if (!blue_key(sv)) store32(d, sv | 0xFF000000u);
            }
        }
    } else if (src_alpha) {
        for (int64_t k = 0; k < ch; ++k) {
            const int64_t j = memory_order_row(k, ch, self_blend);
            const uint8_t* s = row_at(srcB, sy0 + j) + sx0 * 4;
            for (int64_t i = 0; i < cw; ++i, s += 4) {
                const uint32_t sv = load32(s);
                if (blue_key(sv)) continue;
                const uint32_t a = (sv >> 24) * uint32_t(rate) / 255;
                if (a > 0) plot_inside(dst, x0 + i, y0 + j, ((a & 255) << 24) + (sv & 0x00FFFFFF));
            }
        }
    } else if (dst.bpp == 32 && srcB.bpp == 32) {
        for (int64_t k = 0; k < ch; ++k) {
            const int64_t j = memory_order_row(k, ch, self_blend);
            uint8_t* d = row_at(dst, y0 + j) + x0 * 4;
            const uint8_t* s = row_at(srcB, sy0 + j) + sx0 * 4;
            // A frame blended onto itself is read as it is being written.
            if (&srcB == &dst) {
                blend_rows::mix_keyed_plain(d, s, cw, rate);
            } else {
                blend_rows::mix_keyed(d, s, cw, rate);
            }
        }
    } else {
        drew = false;
    }
    if (!drew) return;
    if (report) report->rect(x0, y0, cw, ch);
}

// Three alpha frames: clipped against dst only, a source pixel outside its
// frame counts as fully transparent. Weights out of 255, so rate 256 acts
// as 255 (at 256 the first weight would turn negative).
void mix_alpha(FrameAt to, SourceAt a, SourceAt b, Extent size, int rate, TouchReport* report) {
    Frame& dst = to.frame;
    const Frame &srcA = a.frame, &srcB = b.frame;
    ClipOrigin o[1] = {to};
    int64_t cw = size.w, ch = size.h;
    const int64_t shift_x = int64_t(0) - std::min<int64_t>(to.x, 0);
    const int64_t shift_y = int64_t(0) - std::min<int64_t>(to.y, 0);
    if (!clip_frames(o, 1, cw, ch)) return;
    const uint32_t r2 = uint32_t(std::min(rate, 255)), r1 = 255 - r2;
    const int64_t ax0 = int64_t(a.x) + shift_x, ay0 = int64_t(a.y) + shift_y;
    const int64_t bx0 = int64_t(b.x) + shift_x, by0 = int64_t(b.y) + shift_y;
    for (int64_t k = 0; k < ch; ++k) {
        const int64_t j = memory_order_row(k, ch, false);
        uint8_t* d = row_at(dst, o[0].y + j) + o[0].x * 4;
        const int64_t ya = ay0 + j, yb = by0 + j;
        const bool row_a = ya >= 0 && ya < srcA.height, row_b = yb >= 0 && yb < srcB.height;
        const uint8_t* ra = row_a ? row_at(srcA, ya) : nullptr;
        const uint8_t* rb = row_b ? row_at(srcB, yb) : nullptr;
        // Columns where both sources cover go through the row kernel.
        int64_t both0 = 0, both1 = 0;
        if (row_a && row_b) {
            both0 = std::max<int64_t>({0, -ax0, -bx0});
            both1 = std::min<int64_t>({cw, srcA.width - ax0, srcB.width - bx0});
            if (both0 < both1) {
                blend_rows::mix_alpha(d + both0 * 4, ra + (ax0 + both0) * 4, rb + (bx0 + both0) * 4,
                                      both1 - both0, r2);
            } else {
                both0 = both1 = 0;
            }
        }
        for (int64_t i = 0; i < cw; ++i) {
            if (i == both0 && both0 < both1) {
                i = both1 - 1;
                continue;
            }
            const int64_t xa = ax0 + i, xb = bx0 + i;
            const bool in_a = row_a && xa >= 0 && xa < srcA.width;
            const bool in_b = row_b && xb >= 0 && xb < srcB.width;
            uint32_t out = 0;
            if (in_a) {
                const uint32_t p1 = load32(ra + xa * 4);
                out = (p1 & 0x00FFFFFF) | (((p1 >> 24) * r1 / 255) << 24);
            } else if (in_b) {
                const uint32_t p2 = load32(rb + xb * 4);
                out = (p2 & 0x00FFFFFF) | (((p2 >> 24) * r2 / 255) << 24);
            }
            store32(d + i * 4, out);
        }
    }
    if (report) report->rect(o[0].x, o[0].y, cw, ch);
}

// Three distinct frames, not all with alpha: every byte mixed by rate.
// Frames of mixed depths mix their colours (pixel_colour) the same way and
// store the result raw.
void mix_plain(FrameAt to, SourceAt a, SourceAt b, Extent size, int rate, TouchReport* report) {
    Frame& dst = to.frame;
    const Frame &srcA = a.frame, &srcB = b.frame;
    ClipOrigin o[3] = {to, a, b};
    int64_t cw = size.w, ch = size.h;
    if (!clip_frames(o, 3, cw, ch)) return;
    const bool all32 = dst.bpp == 32 && srcA.bpp == 32 && srcB.bpp == 32;
    for (int64_t k = 0; k < ch; ++k) {
        const int64_t j = memory_order_row(k, ch, false);
        if (all32) {
            blend_rows::mix_bytes(row_at(dst, o[0].y + j) + o[0].x * 4,
                                  row_at(srcA, o[1].y + j) + o[1].x * 4,
                                  row_at(srcB, o[2].y + j) + o[2].x * 4, cw, rate);
            continue;
        }
        for (int64_t i = 0; i < cw; ++i) {
            const uint32_t c1 = colour_at(srcA, o[1].x + i, o[1].y + j);
            const uint32_t c2 = colour_at(srcB, o[2].x + i, o[2].y + j);
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const uint32_t b1 = (c1 >> shift) & 0xFF, b2 = (c2 >> shift) & 0xFF;
                out |= ((b1 * uint32_t(256 - rate) + b2 * uint32_t(rate)) >> 8) << shift;
            }
            store_raw(dst, o[0].x + i, o[0].y + j, out);
        }
    }
    if (report) report->rect(o[0].x, o[0].y, cw, ch);
}

}  // namespace

void blend_copy(FrameAt dst, SourceAt srcA, SourceAt srcB, Extent size, int rate,
                TouchReport* report) {
    if (!drawable(dst.frame) || !drawable(srcA.frame) || !drawable(srcB.frame)) return;
    rate = std::clamp(rate, 0, 256);
    if (&dst.frame == &srcB.frame) {
        // The roles swap: srcA goes over the destination at the other rate.
        blend_onto(dst, srcB, srcA, size, 256 - rate, report);
    } else if (&dst.frame == &srcA.frame) {
        blend_onto(dst, srcA, srcB, size, rate, report);
    } else if (is_alpha(dst.frame) && is_alpha(srcA.frame) && is_alpha(srcB.frame)) {
        mix_alpha(dst, srcA, srcB, size, rate, report);
    } else {
        mix_plain(dst, srcA, srcB, size, rate, report);
    }
}

}  // namespace tarv
