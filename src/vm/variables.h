// Finding variables and their elements for the argument getters, the
// assignments and the system commands: findreg (with the out-of-range
// reports), body_slot and assign_slot (silent; assignment targets), and
// references, which name a slot by store, id and element so that they are
// checked again on every use.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "vm/value.h"

namespace tarv {

struct VmState;
struct ScriptContext;
struct VarBody;
struct VarStore;

// A found slot and where it lives (for building a reference to it).
struct SlotLoc {
    Value** slot = nullptr;
    SlotRef where;
    explicit operator bool() const { return slot != nullptr; }
};

// The store of `ctx` (ctx_index >= 0, its local store) or the global store (-1).
VarStore& store_of(VmState& vm, ScriptContext& ctx, int32_t ctx_index);

// Finds variable `id` in `store` (local: ctx.own_index, global: -1). None,
// silently, when the store has no body for the id; for an array pops the
// indices (x first) and reports an index out of range.
SlotLoc findreg(VmState& vm, ScriptContext& ctx, int32_t store_ctx, int32_t id);
// Pops a variable (and, for an array, its indices) and returns the slot;
// none, silently, when an index is out of range.
// `failed` (when given) is set when a fatal report was made.
SlotLoc body_slot(VmState& vm, ScriptContext& ctx, bool* failed = nullptr);
// body_slot, then one step through a reference the slot holds.
SlotLoc assign_slot(VmState& vm, ScriptContext& ctx, bool* failed = nullptr);
// The slot a reference names, or none when that slot no longer exists.
Value** resolve_ref(VmState& vm, const SlotRef& ref);

// The text of a string value (up to its first zero byte); for any other
// value (or none) the "文字列変数でないのに文字列評価されました" warning and nothing.
std::optional<std::string_view> value_text(VmState& vm, const Value* v);

}  // namespace tarv
