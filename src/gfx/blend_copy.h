// The copies that combine pixels instead of replacing them: cross-fades,
// the mask-driven mix of two sources, tinted grey, negative, the copy
// through a value table, colour dodge, and the displacement- and
// coordinate-map copies. Plain functions over frames, usable without a
// script (the sprite composer calls some of them directly); each fills
// `report` with the points it changed (nothing when it drew nothing) for the
// caller to mark on the destination with mark_touched.
#pragma once

#include <cstdint>

#include "gfx/blend_common.h"
#include "gfx/frame.h"
#include "gfx/frame_at.h"
#include "gfx/frame_store.h"

namespace tarv {

// Cross-fade: rate (clamped to 0..256) weighs srcB against srcA. When dst is
// srcA, srcB is blended over dst (alpha-over-alpha, blue key 0x0000FF, rate
// tables); when dst is srcB the roles swap and rate becomes 256 - rate; with
// three distinct frames the two sources are mixed into dst.
void blend_copy(FrameAt dst, SourceAt srcA, SourceAt srcB, Extent size, int rate,
                TouchReport* report = nullptr);

// Two sources mixed through the bytes of a mask frame; weight[v] =
// clamp((((v + p2) & 255) + p1) * p3, 0, 255) weighs src1 against src2.
struct AcmWeights {
    int p1, p2, p3;
};
void acm_copy(FrameAt dst, SourceAt src1, SourceAt src2, SourceAt mask, Extent size,
              AcmWeights weights, TouchReport* report = nullptr);

// Luminance tinted by `tint`, mixed by the tint's top byte with the source.
void grey_copy(FrameAt dst, SourceAt src, Extent size, uint32_t tint,
               TouchReport* report = nullptr);
// Inverted copy.
void negative_copy(FrameAt dst, SourceAt src, Extent size, TouchReport* report = nullptr);

// Source bytes looked up in a 256-entry table; on a 32-bit destination a
// table value 1..0x00FFFFFF names a frame of `store` whose pixel is taken.
void table_copy(FrameAt dst, SourceAt src, Extent size, const int32_t (&table)[256],
                const FrameStore& store, TouchReport* report = nullptr);

// Colour dodge of src1 by src2, mixed with dst by `amount` (0..255).
void dodge_copy(FrameAt dst, SourceAt src1, SourceAt src2, Extent size, int amount,
                TouchReport* report = nullptr);

// Source pixels displaced by the offsets a map frame holds (24-bit: two
// signed 12-bit fields; 8-bit: two nibbles around 8, scaled by scale / 16).
void displace_copy(FrameAt dst, SourceAt src, SourceAt map, Extent size, int scale,
                   TouchReport* report = nullptr);
// Source pixels at the absolute coordinates a map frame holds.
void uv_copy(FrameAt dst, const Frame& src, SourceAt map, Extent size,
             TouchReport* report = nullptr);

}  // namespace tarv
