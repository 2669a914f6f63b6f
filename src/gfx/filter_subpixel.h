// `hqcopy`: a copy from a fractional source position, interpolating the
// four neighbours in a power space whose exponent is `exponent` (1 linear,
// 2 squared intensity). An integral position is a plain copy.
#pragma once

#include "gfx/blend_common.h"
#include "gfx/frame.h"
#include "gfx/frame_at.h"

namespace tarv {

// `from` is the fractional source position.
void subpixel_copy(FrameAt dst, const Frame& src, PointF from, Extent size, float exponent,
                   TouchReport* report = nullptr);

}  // namespace tarv
