// Dissolve patterns: a per-pixel threshold from the shuffle table, and the
// fill and copy that touch only the pixels whose threshold lies in
// [low, high). Stepping high from 0 to 256 dissolves a picture in.
#pragma once

#include <cstdint>

#include "gfx/blend_common.h"
#include "gfx/frame.h"
#include "gfx/frame_at.h"
#include "gfx/frame_store.h"

namespace tarv {

// Threshold of column c, row r counted from the rectangle's top-left corner;
// every 16 x 16 tile holds each value 0..255 once.
inline uint32_t dissolve_threshold(const DrawTables& t, int64_t c, int64_t r) {
    const uint32_t order = uint32_t((c >> 4) + 2 * (r >> 4)) * 2 + 1;
    return (order * uint32_t(t.shuffle[size_t((c & 15) + 16 * (r & 15))])) & 255;
}

// `shufull`: the colour (low byte on an 8-bit frame) into the taking part pixels.
void dissolve_fill(FrameAt at, Extent size, uint32_t colour, int low, int high,
                   const DrawTables& tables, TouchReport* report = nullptr);
// `shucopy`: the source pixels into the taking part destination pixels.
void dissolve_copy(FrameAt dst, SourceAt src, Extent size, int low, int high,
                   const DrawTables& tables, TouchReport* report = nullptr);

}  // namespace tarv
