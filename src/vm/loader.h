// Loading a script into a context by its name: "obj\<name>.o".
#pragma once

#include <string_view>

namespace tarv {

struct VmState;
struct ScriptContext;

// Loads obj\<name>.o into the context's code image; on success clears the
// ended flag, sets the wake time to now, the script name to `name` and the
// line number to -1. False (context otherwise untouched) when unreadable.
bool load_script(VmState& vm, ScriptContext& ctx, std::string_view name);

}  // namespace tarv
