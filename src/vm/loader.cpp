#include "vm/loader.h"

#include <string>

#include "engine.h"
#include "shell/window.h"
#include "vm/context.h"
#include "vm/object_cache.h"

namespace tarv {

bool load_script(Engine& engine, ScriptContext& ctx, std::string_view name) {
    // The name is a C string to the file system: it ends at a zero byte.
    name = name.substr(0, name.find('\0'));
    std::string path = "obj\\";
    path.append(name);
    path.append(".o");
    if (!cache_open(engine, ctx.code, path)) return false;
    ctx.ended = false;
    ctx.wake_time = engine_time(engine);
    ctx.name = std::string(name);
    ctx.line = -1;
    return true;
}

}  // namespace tarv
