// What command handlers use to take their arguments from a script context's
// value stack and to leave results there, and the two script-fault reports.
// Arguments are pushed first to last, so a handler pops them last to first.
// Texts are Shift_JIS bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarv {

struct VmState;
struct ScriptContext;
struct Value;
struct VarBody;

// Pops one argument as a value the caller owns (release it with
// release_value); null when there was none (a fatal report was made).
// With `follow`, a variable holding a reference yields the referred value.
Value* ngetvar(VmState& vm, ScriptContext& ctx, bool follow = true);
int32_t ngetint(VmState& vm, ScriptContext& ctx);
float ngetreal(VmState& vm, ScriptContext& ctx);
VarBody* ngetbody(VmState& vm, ScriptContext& ctx);
// Pops one argument and returns its text when it is a string; otherwise
// shows the "not a string" warning and returns nothing.
std::optional<std::string> ngetstring(VmState& vm, ScriptContext& ctx);

void release_value(VmState& vm, Value* value);

// Results. Each pushes an empty entry when the value pool is exhausted.
void push(ScriptContext& ctx, Value* value);
void push_int(VmState& vm, ScriptContext& ctx, int32_t v);
void push_real(VmState& vm, ScriptContext& ctx, float v);
void push_string(VmState& vm, ScriptContext& ctx, std::string_view bytes);

// Script faults: a box with place, line, pc, script name, symptom and the
// call-stack dump. script_fatal also ends the game (cleanly, after the
// current step returns).
void script_error(VmState& vm, ScriptContext& ctx, std::string_view symptom,
                  std::string_view place);
void script_fatal(VmState& vm, ScriptContext& ctx, std::string_view symptom,
                  std::string_view place);

}  // namespace tarv
