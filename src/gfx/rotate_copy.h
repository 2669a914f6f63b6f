// `copyrot`: the source rectangle (a, b)-(c, d) turned by `angle` radians
// and scaled onto the destination rectangle of `size` at `dst`, sampled
// bilinearly with 4-bit weights; positions step in 1/2048 pixel.
#pragma once

#include "gfx/blend_common.h"
#include "gfx/frame.h"
#include "gfx/frame_at.h"

namespace tarv {

void rotate_copy(FrameAt dst, Extent size, const Frame& src, PointF ab, PointF cd, float angle,
                 TouchReport* report = nullptr);

}  // namespace tarv
