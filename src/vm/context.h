// Script contexts: one running script each (code image and pc, local
// variables, the value, return and frame stacks, wake time, chain link, line,
// name and note), held in the 256 slots of the context table (slot 0 is the
// main script), and the operations that create, reset and destroy them.
//
// Tear-down: script_fatal never frees a context. It sets the context's ended
// flag and asks the host to quit, which raises the quit flag at once and
// defers its clean-up; run_step and run_frame return as soon as the quit
// flag is set, and the main loop then calls free_all_contexts once no step
// is running.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "vm/object_cache.h"
#include "vm/value.h"
#include "vm/var_store.h"

namespace tarv {

struct VmState;

inline constexpr int32_t kValueStackSize = 2048;
inline constexpr int32_t kCallStackSize = 256;  // return stack and frame stack
inline constexpr int32_t kContextSlots = 256;

struct ScriptContext {
    VmState* vm = nullptr;  // the machine that owns this context
    CodeImage code;
    VarStore locals;

    std::array<Value*, kValueStackSize> stack{};  // an entry may be empty (null)
    int32_t sp = 0;                               // next free entry

    std::array<int32_t, kCallStackSize> returns{};  // return offsets
    int32_t depth = 0;
    std::array<int32_t, kCallStackSize> frames{};  // frame bases (value-stack positions)
    int32_t frame_count = 1;                       // frame 0, the bottom, always present

    bool ended = true;                // finished, failed fatally, or not loaded yet
    uint32_t wake_time = 0;           // runs only while this is earlier than now
    int32_t own_index = 0;            // its slot in the context table
    int32_t next_index = -1;          // the context after it in a scheduler pass; -1 ends the chain
    int32_t line = 0;                 // set by `lineno`; -1 after a load
    std::optional<std::string> name;  // script name (Shift_JIS); none until set
    std::optional<std::string> note;  // free text of `ctxtext`

    int32_t frame_base() const { return frames[size_t(frame_count - 1)]; }
};

using ContextTable = std::array<std::unique_ptr<ScriptContext>, kContextSlots>;

// Creates an unloaded context (ended, empty stacks) in `slot` of the context
// table, replacing nothing: null when the slot is out of range or taken.
ScriptContext* create_context(VmState& vm, int32_t slot);
// Releases everything the context holds and clears its slot. Only call it
// when no step of this context is running.
void destroy_context(VmState& vm, int32_t slot);
// Destroys every context (shut-down, or after a fatal error once the step
// has returned to the main loop).
void free_all_contexts(VmState& vm);
// Empties the local store, the value stack (releasing what it holds), the
// return stack and the frame stack (frame 0 = bottom, frame count 1).
void reset_context(VmState& vm, ScriptContext& ctx, bool free_locals = true);

// Takes the top entry of the value stack: true and the entry in `out` (which
// may be null: an empty entry), or false at the bottom. The caller owns it.
inline bool pop_raw(ScriptContext& ctx, Value*& out) {
    if (ctx.sp <= 0) return false;
    out = ctx.stack[size_t(--ctx.sp)];
    ctx.stack[size_t(ctx.sp)] = nullptr;
    return true;
}

}  // namespace tarv
