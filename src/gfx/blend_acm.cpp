// `acmcopy`: two sources mixed through a mask, and `pscopydiv`, the colour dodge.
#include <algorithm>
#include <array>

#include "gfx/blend_copy.h"

namespace tarv {
namespace {

// The mask's byte: an 8-bit mask's index, a 32-bit mask's low (blue) byte.
inline uint32_t mask_byte(const Frame& m, int64_t x, int64_t y) {
    const uint8_t* p = row_at(m, y);
    return m.bpp == 8 ? p[x] : p[x * 4];
}

}  // namespace

// Each mask byte picks a weight from a table built once per call: ((v + p2) & 255) plus p1, times
// p3, clamped to 0..255. With p1 = 0, p2 = 0 and p3 = 1 the weight is the mask byte itself. With
// p2 = 128, v = 200 wraps to 72.
void acm_copy(FrameAt to, SourceAt from1, SourceAt from2, SourceAt mask_at, Extent size,
              AcmWeights weights, TouchReport* report) {
    Frame& dst = to.frame;
    const Frame &src1 = from1.frame, &src2 = from2.frame, &mask = mask_at.frame;
    // A frame without pixels, or with a depth other than 8 or 32, stops the copy before anything
    // is drawn or reported.
    if (!drawable(dst) || !drawable(src1) || !drawable(src2) || !drawable(mask)) return;
    ClipOrigin o[4] = {to, from1, from2, mask_at};
    int64_t cw = size.w, ch = size.h;
    if (!clip_frames(o, 4, cw, ch)) return;
    uint32_t weight[256];
    for (uint32_t v = 0; v < 256; ++v) {
        const int64_t t = (int64_t((v + uint32_t(weights.p2)) & 255) + weights.p1) * weights.p3;
        weight[v] = uint32_t(std::clamp<int64_t>(t, 0, 255));
    }
    // When the destination and both sources are 32-bit, all four bytes, alpha included, are mixed
    // and divided by 256, so weight 255 falls just short of src1 (255 * 255 >> 8 = 254). Otherwise
    // weight 255 copies src1 whole. Other weights mix only the three low bytes, divided by 255,
    // and leave the top byte 0.
    const bool all32 = dst.bpp == 32 && src1.bpp == 32 && src2.bpp == 32;
    for (int64_t j = 0; j < ch; ++j) {
        for (int64_t i = 0; i < cw; ++i) {
            const uint32_t wt = weight[mask_byte(mask, o[3].x + i, o[3].y + j)];
            const uint32_t s1 = colour_at(src1, o[1].x + i, o[1].y + j);
            const uint32_t s2 = colour_at(src2, o[2].x + i, o[2].y + j);
            uint32_t out = 0;
            if (all32) {
                for (int shift = 0; shift < 32; shift += 8) {
                    const uint32_t b1 = (s1 >> shift) & 0xFF, b2 = (s2 >> shift) & 0xFF;
                    out |= ((b2 * (255 - wt) + b1 * wt) >> 8) << shift;
                }
            } else if (wt == 255) {
                out = s1;
            } else {
                for (int shift = 0; shift < 24; shift += 8) {
                    const uint32_t b1 = (s1 >> shift) & 0xFF, b2 = (s2 >> shift) & 0xFF;
                    out |= ((b1 * wt + b2 * (255 - wt)) / 255) << shift;
                }
            }
            store_raw(dst, o[0].x + i, o[0].y + j, out);
        }
    }
    if (report) report->rect(o[0].x, o[0].y, cw, ch);
}

// The fast path needs a 32-bit destination and first source and a second source with alpha. The
// second colour scaled by its own alpha gives b; dodge = s1 * 256 / (256 - b), which amount then
// mixes with the destination out of 255. For example, s1 = 128 and b = 128 give 128 * 256 * 512 >>
// 16 = 256; with amount 255 the mix is 256, clamped to 255.
void dodge_copy(FrameAt to, SourceAt from1, SourceAt from2, Extent size, int amount,
                TouchReport* report) {
    Frame& dst = to.frame;
    const Frame &src1 = from1.frame, &src2 = from2.frame;
    if (!drawable(dst) || !drawable(src1) || !drawable(src2)) return;
    ClipOrigin o[3] = {to, from1, from2};
    int64_t cw = size.w, ch = size.h;
    if (!clip_frames(o, 3, cw, ch)) return;
    const int64_t p = amount;
    if (dst.bpp == 32 && src1.bpp == 32 && is_alpha(src2)) {
        // recip[k] = 65536 / k for k = 1..256.
        static const auto recip = [] {
            std::array<uint32_t, 257> r{};
            for (uint32_t k = 1; k <= 256; ++k) r[k] = 65536 / k;
            return r;
        }();
        for (int64_t j = 0; j < ch; ++j) {
            uint8_t* d = row_at(dst, o[0].y + j) + o[0].x * 4;
            const uint8_t* s1 = row_at(src1, o[1].y + j) + o[1].x * 4;
            const uint8_t* s2 = row_at(src2, o[2].y + j) + o[2].x * 4;
            for (int64_t i = 0; i < cw; ++i, d += 4, s1 += 4, s2 += 4) {
                const uint32_t a2 = s2[3];
                for (int c = 0; c < 3; ++c) {
                    // b stays in 0..255, so 256 - b indexes recip at 1..256 and entry 0 is never
                    // read.
                    const uint32_t b = s2[c] * a2 / 255;
                    const int64_t dodge = (int64_t(s1[c]) * 256 * recip[256 - b]) >> 16;
                    // amount outside 0..255 could push the mix below 0: clamp both ends.
                    const int64_t out = (int64_t(d[c]) * (255 - p) + dodge * p) / 255;
                    d[c] = uint8_t(std::clamp<int64_t>(out, 0, 255));
                }
                // The destination comes out opaque whatever its alpha byte held before.
                d[3] = 0xFF;
            }
        }
    } else {
        for (int64_t j = 0; j < ch; ++j) {
            for (int64_t i = 0; i < cw; ++i) {
                const uint32_t c1 = colour_at(src1, o[1].x + i, o[1].y + j);
                const uint32_t c2 = colour_at(src2, o[2].x + i, o[2].y + j);
                const uint32_t a2 = c2 >> 24;
                // This path does not read the destination. amount's low byte becomes the top byte,
                // and each channel is divided by 65536 - b2 * a2, which is at least 65536 - 65025
                // = 511 and so never zero.
                uint32_t out = (uint32_t(amount) & 0xFF) << 24;
                for (int shift = 0; shift < 24; shift += 8) {
                    const uint32_t b1 = (c1 >> shift) & 0xFF, b2 = (c2 >> shift) & 0xFF;
                    const uint32_t v = b1 * 65536 / (65536 - b2 * a2);
                    out |= std::min(v, 255u) << shift;
                }
                store_raw(dst, o[0].x + i, o[0].y + j, out);
            }
        }
    }
    if (report) report->rect(o[0].x, o[0].y, cw, ch);
}

}  // namespace tarv
