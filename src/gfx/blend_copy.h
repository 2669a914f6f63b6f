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
#include "gfx/frame_store.h"

namespace tarv {

// Cross-fade: rate (clamped to 0..256) weighs srcB against srcA. When dst is
// srcA, srcB is blended over dst (alpha-over-alpha, blue key 0x0000FF, rate
// tables); when dst is srcB the roles swap and rate becomes 256 - rate; with
// three distinct frames the two sources are mixed into dst.
void blend_copy(Frame& dst, int dx, int dy, const Frame& srcA, int ax, int ay, const Frame& srcB,
                int bx, int by, int w, int h, int rate, TouchReport* report = nullptr);

// Two sources mixed through the bytes of a mask frame; weight[v] =
// clamp((((v + p2) & 255) + p1) * p3, 0, 255) weighs src1 against src2.
void acm_copy(Frame& dst, int dx, int dy, const Frame& src1, int x1, int y1, const Frame& src2,
              int x2, int y2, const Frame& mask, int mx, int my, int w, int h, int p1, int p2,
              int p3, TouchReport* report = nullptr);

// Luminance tinted by `tint`, mixed by the tint's top byte with the source.
void grey_copy(Frame& dst, int dx, int dy, const Frame& src, int sx, int sy, int w, int h,
               uint32_t tint, TouchReport* report = nullptr);
// Inverted copy.
void negative_copy(Frame& dst, int dx, int dy, const Frame& src, int sx, int sy, int w, int h,
                   TouchReport* report = nullptr);

// Source bytes looked up in a 256-entry table; on a 32-bit destination a
// table value 1..0x00FFFFFF names a frame of `store` whose pixel is taken.
void table_copy(Frame& dst, int dx, int dy, const Frame& src, int sx, int sy, int w, int h,
                const int32_t (&table)[256], const FrameStore& store,
                TouchReport* report = nullptr);

// Colour dodge of src1 by src2, mixed with dst by `amount` (0..255).
void dodge_copy(Frame& dst, int dx, int dy, const Frame& src1, int x1, int y1, const Frame& src2,
                int x2, int y2, int w, int h, int amount, TouchReport* report = nullptr);

// Source pixels displaced by the offsets a map frame holds (24-bit: two
// signed 12-bit fields; 8-bit: two nibbles around 8, scaled by scale / 16).
void displace_copy(Frame& dst, int dx, int dy, const Frame& src, int sx, int sy, const Frame& map,
                   int mx, int my, int w, int h, int scale, TouchReport* report = nullptr);
// Source pixels at the absolute coordinates a map frame holds.
void uv_copy(Frame& dst, int dx, int dy, const Frame& src, const Frame& map, int mx, int my, int w,
             int h, TouchReport* report = nullptr);

}  // namespace tarv
