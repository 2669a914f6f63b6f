#include "vm/loader.h"

#include <string>

#include "vm/context.h"
#include "vm/object_cache.h"
#include "vm/vm_state.h"

namespace tarv {

bool load_script(VmState& vm, ScriptContext& ctx, std::string_view name) {
    // The name is a C string to the file system: it ends at a zero byte.
    name = name.substr(0, name.find('\0'));
    std::string path = "obj\\";
    path.append(name);
    path.append(".o");
    if (!cache_open(vm, ctx.code, path)) return false;
    ctx.ended = false;
    ctx.wake_time = vm.host->now();
    ctx.name = std::string(name);
    ctx.line = -1;
    return true;
}

}  // namespace tarv
