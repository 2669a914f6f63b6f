// Running scripts: one step of a context (pushes and operators up to and
// including one command or subroutine call), the operators, the string
// expansion of string records, and the command dispatcher.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

struct VmState;
struct ScriptContext;

// Runs one step of `ctx`; returns its ended flag. Returns at once when the
// quit flag is set (and after any opcode that set it). Runs the translated
// form of the image unless the machine is set to the reference interpreter
// (VmState::translated).
int run_step(VmState& vm, ScriptContext& ctx);

// One step on the reference interpreter, which decodes the image byte by byte.
int run_step_direct(VmState& vm, ScriptContext& ctx);
// Goes on with the running step on the reference interpreter from offset
// `pc` (ctx.code.pc still holds the offset the step began at).
int continue_step_direct(VmState& vm, ScriptContext& ctx, int32_t pc);

// Leaves the running subroutine: back to its return offset, its frame
// dropped (the values above the frame stay). A fatal report without a call.
void return_from_call(VmState& vm, ScriptContext& ctx);

// Operators 0x80..0xBF; `op` is the opcode minus 0x80.
void evaluate_operator(VmState& vm, ScriptContext& ctx, int op);

// Routes a command id to its handler; ids without a handler are ignored.
void dispatch_command(VmState& vm, ScriptContext& ctx, int32_t id);

// Expands the string record at `offset` of the context's image (embed codes
// 0x07-0x0A); the result is at most 2047 bytes.
std::string expand_string(VmState& vm, ScriptContext& ctx, int32_t offset);
// The most bytes an expansion holds (a 2048-byte buffer with its zero).
inline constexpr int64_t kStringExpandLimit = 2047;

// Each byte of `text` in its full-width double-byte Shift_JIS form, where
// it has one (ASCII 0x20-0x7E, half-width katakana); double-byte characters
// and other bytes are kept.
std::string to_full_width(std::string_view text);

}  // namespace tarv
