// The argument getters, results and fault reports of vm/args.h and the value
// helpers of vm/value.h over an Engine, for command handlers that still pop
// their own arguments: each forwards to the script machine the engine owns.
// Handlers in the popped-argument form (command_table.h) do not need it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine.h"
#include "vm/args.h"
#include "vm/context.h"
#include "vm/value.h"
#include "vm/var_store.h"

namespace tarv {

// Forwards to e.vm's ngetvar. follow passes through unchanged and is true when omitted.
inline Value* ngetvar(Engine& e, ScriptContext& ctx, bool follow = true) {
    return ngetvar(e.vm, ctx, follow);
}
inline int32_t ngetint(Engine& e, ScriptContext& ctx) {
    return ngetint(e.vm, ctx);
}
inline float ngetreal(Engine& e, ScriptContext& ctx) {
    return ngetreal(e.vm, ctx);
}
// This pops an array argument's body. cmd_clip calls the script machine's own overload of it for
// its selector-4 array.
inline VarBody* ngetbody(Engine& e, ScriptContext& ctx) {
    return ngetbody(e.vm, ctx);
}
// The optional result is returned exactly as the script machine's getter gives it.
inline std::optional<std::string> ngetstring(Engine& e, ScriptContext& ctx) {
    return ngetstring(e.vm, ctx);
}
inline void release_value(Engine& e, Value* value) {
    release_value(e.vm, value);
}
inline void push_int(Engine& e, ScriptContext& ctx, int32_t v) {
    push_int(e.vm, ctx, v);
}
inline void push_real(Engine& e, ScriptContext& ctx, float v) {
    push_real(e.vm, ctx, v);
}
inline void push_string(Engine& e, ScriptContext& ctx, std::string_view bytes) {
    push_string(e.vm, ctx, bytes);
}
inline void script_error(Engine& e, ScriptContext& ctx, std::string_view symptom,
                         std::string_view place) {
    script_error(e.vm, ctx, symptom, place);
}
// The place names the command in the report, as frames.cpp passes "frame" or "killframe".
inline void script_fatal(Engine& e, ScriptContext& ctx, std::string_view symptom,
                         std::string_view place) {
    script_fatal(e.vm, ctx, symptom, place);
}

inline Value* pool_alloc(Engine& e) {
    return pool_alloc(e.vm);
}
// cmd_clip calls pool_release on each array slot before storing a make_int value in it.
inline void pool_release(Engine& e, Value* v) {
    pool_release(e.vm, v);
}
inline Value* value_copy(Engine& e, const Value* v) {
    return value_copy(e.vm, v);
}
inline Value* make_int(Engine& e, int32_t v) {
    return make_int(e.vm, v);
}
inline Value* make_real(Engine& e, float v) {
    return make_real(e.vm, v);
}
inline Value* make_string(Engine& e, std::string_view bytes) {
    return make_string(e.vm, bytes);
}
inline std::string_view string_text(Engine& e, const Value* v) {
    return string_text(e.vm, v);
}
// id passes through unchanged. bmpload_command passes 0 to turn a name that is not text into text.
inline std::string format_value(Engine& e, const Value* v, int32_t id) {
    return format_value(e.vm, v, id);
}
inline std::string format_value_width(Engine& e, const Value* v, int32_t width) {
    return format_value_width(e.vm, v, width);
}
// n and m pass straight through. cmd_clip calls this with 0,0 to clear the array and 4,0 for its
// box.
inline bool resize_body(Engine& e, VarBody& body, int32_t n, int32_t m) {
    return resize_body(e.vm, body, n, m);
}
inline void system_warning(Engine& e, std::string_view sjis_text) {
    system_warning(e.vm, sjis_text);
}

}  // namespace tarv
