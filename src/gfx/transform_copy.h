// Mapped copies: a source triangle onto a destination triangle (affine,
// scanline by scanline) and a source rectangle onto a destination
// trapezoid with horizontal or vertical parallel edges. Coordinates are
// reals; plain functions over frames that mark the destination dirty and
// report the destination's corner points.
#pragma once

#include "gfx/blend_common.h"
#include "gfx/frame.h"

namespace tarv {

// Vertex k of the source (skx, sky) lands on vertex k of the destination (dkx, dky).
// `opacity` below 255 blends every pixel by that much more (sprites use it).
void triangle_copy(const Frame& src, float s1x, float s1y, float s2x, float s2y, float s3x,
                   float s3y, Frame& dst, float d1x, float d1y, float d2x, float d2y, float d3x,
                   float d3y, TouchReport* report = nullptr, int opacity = 255);

// Corners 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right; the source
// rectangle runs from (sx1, sy1) to (sx2, sy2). Either y1 = y2 and y3 = y4
// (horizontal trapezoid) or x1 = x3 and x2 = x4 (vertical); any other
// quadrilateral draws nothing.
void trapezoid_copy(Frame& dst, float x1, float y1, float x2, float y2, float x3, float y3,
                    float x4, float y4, const Frame& src, int sx1, int sy1, int sx2, int sy2,
                    TouchReport* report = nullptr);

}  // namespace tarv
