// Presenting the composed screen through the platform, and keeping the
// presented picture for screenshots.
#pragma once

#include <string>

namespace tarv {

struct Engine;

// Shows the dirty rectangle of the screen image and resets the rectangle.
void present_screen(Engine& engine);

// Writes the picture last presented as a PNG; false when there is none or
// the file cannot be written.
bool write_screenshot(Engine& engine, const std::string& path);

}  // namespace tarv
