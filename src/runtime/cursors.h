// The engine's own cursor images for the cursor shapes 2 to 13 (the shapes
// 0 and 1 are the system arrow and wait cursors).
#pragma once

#include "platform/platform.h"

namespace tarv {

// A 32 x 32 image with its hot spot; an empty image for other shapes.
CursorImage engine_cursor_image(int shape);

}  // namespace tarv
