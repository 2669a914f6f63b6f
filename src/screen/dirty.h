// The screen's dirty-rectangle collector, as seen from the drawing code.
#pragma once

namespace tarv {

struct Engine;
struct Frame;

// Tells the sprite layer that point (x, y) of `frame` changed: every sprite
// showing the frame widens the screen's dirty rectangle.
void screen_frame_touched(Engine& engine, const Frame& frame, int x, int y);

}  // namespace tarv
