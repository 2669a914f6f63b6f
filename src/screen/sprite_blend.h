// The two sprite blend kinds that only the compositor uses: additive (1)
// and soft light (7), drawn at the source size with an opacity.
#pragma once

#include <cstdint>

#include "gfx/frame_at.h"

namespace tarv {

// Per channel: b the screen's channel, s the sprite pixel's, sa its alpha,
// a the opacity. The written alpha byte is 255.
uint8_t additive_channel(int b, int s, int sa, int a, bool source_has_alpha);
uint8_t soft_light_channel(int b, int s, int sa, int a);

// An inclusive rectangle of the destination that drawing stays inside.
struct ClipBox {
    int left, top, right, bottom;
};

// Draws the `size` rectangle of src onto dst with kind 1 or 7 and opacity
// a, clipped to both frames and to `clip`.
void sprite_blend_copy(FrameAt dst, SourceAt src, Extent size, int a, int kind,
                       const ClipBox& clip);

}  // namespace tarv
