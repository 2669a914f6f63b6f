// `copyrot`: the source rectangle (a, b)-(c, d) turned by `angle` radians
// and scaled onto the w x h destination rectangle at (dx, dy), sampled
// bilinearly with 4-bit weights; positions step in 1/2048 pixel.
#pragma once

#include "gfx/blend_common.h"
#include "gfx/frame.h"

namespace tarv {

void rotate_copy(Frame& dst, int dx, int dy, int w, int h, const Frame& src, float a, float b,
                 float c, float d, float angle, TouchReport* report = nullptr);

}  // namespace tarv
