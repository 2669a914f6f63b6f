// Presenting the composed screen through the platform (the platform keeps
// the presented picture for screenshots).
#pragma once

namespace tarv {

struct Engine;

// Shows the dirty rectangle of the screen image and resets the rectangle.
void present_screen(Engine& engine);

}  // namespace tarv
