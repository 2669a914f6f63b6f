// The picture-loading commands as scripts call them: argument reading,
// frame creation from the picture's header, validation, and either loading
// at once or queueing the load on the frame store's worker pool.
#pragma once

namespace tarv {

struct Engine;
struct ScriptContext;

// bmpload (background = false) and bmpload2 (background = true): takes the
// seven arguments from the context and pushes the result.
void bmpload_command(Engine& engine, ScriptContext& ctx, bool background);

}  // namespace tarv
