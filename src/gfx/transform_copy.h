// Mapped copies: a source triangle onto a destination triangle (affine,
// scanline by scanline) and a source rectangle onto a destination
// trapezoid with horizontal or vertical parallel edges. Coordinates are
// reals; plain functions over frames that mark the destination dirty and
// report the destination's corner points.
#pragma once

#include "gfx/blend_common.h"
#include "gfx/frame.h"
#include "gfx/frame_at.h"

namespace tarv {

// Source vertex from[k] lands on destination vertex to[k].
// `opacity` below 255 blends every pixel by that much more (sprites use it).
void triangle_copy(Frame& dst, const PointF (&to)[3], const Frame& src, const PointF (&from)[3],
                   TouchReport* report = nullptr, int opacity = 255);

// Corners top-left, top-right, bottom-left, bottom-right; the source
// rectangle runs from corner s1 to corner s2. Either the first two corners
// and the last two share their y (horizontal trapezoid) or the left two and
// the right two share their x (vertical); any other quadrilateral draws nothing.
void trapezoid_copy(Frame& dst, const PointF (&corners)[4], const Frame& src, Point s1, Point s2,
                    TouchReport* report = nullptr);

}  // namespace tarv
