// The elementary drawing operations: lines, opaque and translucent fills,
// the plain rectangle copy and the keyed / alpha-aware copy. Each fills
// `report` (when given) with the corners of what it worked on.
#pragma once

#include <cstdint>

#include "gfx/frame.h"
#include "gfx/frame_at.h"
#include "gfx/touch.h"

namespace tarv {

// Digital differential analyser; a reversed line repeats its first pixel
// and stops one short of the end point.
void draw_line(Frame& frame, int x1, int y1, int x2, int y2, uint32_t colour,
               TouchReport* report = nullptr);
// `full`: stores the colour word unchanged (low byte on an 8-bit frame).
void fill_rect(FrameAt at, Extent size, uint32_t colour, TouchReport* report = nullptr);
// `fulla`: blends by the colour's top byte.
void fill_rect_blend(FrameAt at, Extent size, uint32_t colour, TouchReport* report = nullptr);
// `copy`: raw rows between frames of one format, else colour by colour.
void copy_rect(FrameAt dst, SourceAt src, Extent size, TouchReport* report = nullptr);
// `ccopy`: alpha-blended from an alpha source, else skipping pure green.
void copy_keyed(FrameAt dst, SourceAt src, Extent size, TouchReport* report = nullptr);

// The shared blend table: entry [a][k] = a * (k - 256) / 255, truncated
// toward zero (a = 0..255, k = 0..511). Built on first use.
using BlendRow = int32_t[512];
const BlendRow* blend_table();

}  // namespace tarv
