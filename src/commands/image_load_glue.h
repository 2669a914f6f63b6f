// The picture-loading commands as scripts call them: argument use,
// frame creation from the picture's header, validation, and either loading
// at once or queueing the load on the frame store's worker pool.
#pragma once

namespace tarv {

struct Engine;
struct ScriptContext;
class CommandArgs;

// bmpload (background = false) and bmpload2 (background = true) over their
// seven popped arguments (frame, x, y, picture name, two colour keys, mode):
// pushes the frame number when it creates the frame.
void bmpload_command(Engine& engine, ScriptContext& ctx, CommandArgs& args, bool background);

}  // namespace tarv
