// Loading pictures into frames: the synchronous loader and the two commands'
// shared flow (frame creation from the image header, background loads).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

struct Engine;
struct Frame;
struct ScriptContext;

// Reads "<name>.bmp" and draws it into the frame at (x, y). has_alpha
// becomes 1 when both keys are 0. Returns false when the file could not be
// read (the frame is then left as it was). Safe on a loader thread: nothing
// is reported to the sprite layer from here when `report` is false.
bool load_image(Engine& engine, Frame& frame, int x, int y, std::string_view name, int key_a,
                int key_b, bool report);

// bmpload (background = false) and bmpload2 (background = true): takes the
// seven arguments from the context and pushes the result.
void bmpload_command(Engine& engine, ScriptContext& ctx, bool background);

}  // namespace tarv
