// The two sprite blend kinds that only the compositor uses: additive (1)
// and soft light (7), drawn at the source size with an opacity.
#pragma once

#include <cstdint>

namespace tarv {

struct Frame;

// Per channel: b the screen's channel, s the sprite pixel's, sa its alpha,
// a the opacity. The written alpha byte is 255.
uint8_t additive_channel(int b, int s, int sa, int a, bool source_has_alpha);
uint8_t soft_light_channel(int b, int s, int sa, int a);

// Draws src (sx, sy, w, h) onto dst at (dx, dy) with kind 1 or 7, clipped
// to both frames and to the given inclusive clip rectangle of dst.
void sprite_blend_copy(Frame& dst, int dx, int dy, const Frame& src, int sx, int sy, int w, int h,
                       int a, int kind, int clip_left, int clip_top, int clip_right,
                       int clip_bottom);

}  // namespace tarv
