// The screen's side of frame drawing: once per update pass the screen pulls
// the rectangles drawn into frames since the last pass, widens its dirty
// rectangle wherever a sprite shows one, and forgets them.
#pragma once

namespace tarv {

struct FrameStore;
struct ScreenState;
struct ScreenView;

// Maps every frame's touched rectangle through each sprite of the draw list
// that shows the frame (clamped into the sprite's source rectangle, scaled
// to its size, moved to its screen position) into the screen's dirty
// rectangle, then clears the touched rectangle of every frame in the store,
// shown or not. Without a screen the rectangles are only cleared. False
// when the draw list loops.
bool pull_frame_touches(ScreenState& screen, FrameStore& frames);
// The same, telling the player when the draw list loops.
void pull_frame_touches(const ScreenView& view);

}  // namespace tarv
