// `hqcopy`: a copy from a fractional source position, interpolating the
// four neighbours in a power space whose exponent is `exponent` (1 linear,
// 2 squared intensity). An integral position is a plain copy.
#pragma once

#include "gfx/blend_common.h"
#include "gfx/frame.h"

namespace tarv {

void subpixel_copy(Frame& dst, int dx, int dy, const Frame& src, float sx, float sy, int w, int h,
                   float exponent, TouchReport* report = nullptr);

}  // namespace tarv
