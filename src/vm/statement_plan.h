// Planned statements: a statement of integer pushes, variables (scalars and
// array elements) and the never-faulting integer operators, ending in an
// assignment or a conditional jump, run as one instruction of the translated
// form. Which pushes are indices depends on the variables' shapes, which only
// the running machine knows, so a plan is made when the statement first runs
// in a context, and again when another context runs it or a body has come,
// gone or been reshaped.
//
// A plan replays what the plain instructions would do on the common path:
// the values are computed in registers, and the pool's free stack gets the
// net change of the plain instructions' allocations and releases (worked out
// once, when the plan is made, by following them on symbolic cells), so that
// cell indices, the free list and the low-water mark come out the same. Only
// the cell that becomes the assigned value is written: the others are taken
// and given back within the statement, and nothing of them can be seen.
#pragma once

#include <cstdint>

#include "vm/translation.h"

namespace tarv {

struct VarBody;

inline constexpr int kPlanInstructions = 32;  // plain instructions a planned statement may have
inline constexpr int kPlanCells = 32;         // free entries it may go down through
inline constexpr int kPlanRegisters = 64;

enum class PlanOp : uint8_t {
    kConst,    // r[dst] = value
    kScalar,   // r[dst] = the integer *slot holds
    kElement,  // r[dst] = the integer in body's element (r[a]) or (r[a], r[b])
    kBinary,   // r[dst] = r[a] op r[b], op an index in kFusedOperators
};

struct PlanStep {
    PlanOp op = PlanOp::kConst;
    uint8_t dst = 0;
    uint8_t a = 0;
    uint8_t b = 0;
    uint8_t fused_op = 0;
    int32_t value = 0;
    Value** slot = nullptr;
    VarBody* body = nullptr;
};

inline constexpr uint8_t kNoRegister = 0xFF;

struct StatementPlan {
    // Made for this context at this variable generation.
    const ScriptContext* owner = nullptr;
    uint64_t generation = 0;
    bool ok = false;  // false: the plain instructions run
    // Kept across remaking: runs of this plan, plans in a row dropped after
    // few runs, and runs left to the plain instructions before planning again.
    uint32_t runs = 0;
    uint8_t wasted = 0;
    uint8_t cooldown = 0;
    bool branch = false;
    uint8_t step_count = 0;
    uint8_t depth = 0;       // the statement takes the top `depth` free entries
    uint8_t stack_need = 0;  // value-stack entries it pushes at most
    uint8_t value = 0;       // register of the assigned value or the condition
    uint8_t value_cell = 0;  // the assigned value's cell: free entry t - 1 - value_cell
    // Assignment: a scalar's slot, or an element of `target_body` at
    // (r[target_x]) or (r[target_x], r[target_y]).
    Value** target_slot = nullptr;
    VarBody* target_body = nullptr;
    uint8_t target_x = kNoRegister;
    uint8_t target_y = kNoRegister;
    // Conditional jump: to `label` when (condition == 0) == jump_when_zero.
    int32_t label = 0;
    bool jump_when_zero = false;
    // The free entry that ends up at t - 1 - j, as an index j' of the entry
    // that was at t - 1 - j' (the top one, j = 0, of an assignment is the
    // old value's and is written apart).
    uint8_t final_entry[kPlanCells] = {};
    PlanStep steps[kPlanInstructions] = {};  // at most one per plain instruction
};

// Plans the statement whose plain instructions are `plain[0..count)` (an
// assignment when the first pushes a variable, a conditional jump when it
// pushes a label) for `ctx` as the variables are now; plan.ok says whether
// it could be planned.
void make_plan(VmState& vm, ScriptContext& ctx, const TInsn* plain, int count, StatementPlan& plan);

// The plan for `ctx` as the variables are now, remade when another context
// ran the statement last or the variable generation moved; null when the
// plain instructions must run. Plans that keep being dropped soon after
// they are made (contexts taking turns on shared code, bodies coming and
// going) cost more than they save: after a few of them the statement runs
// plain for a while before it is planned again.
StatementPlan* plan_for(VmState& vm, ScriptContext& ctx, StatementPlan& plan, const TInsn* plain,
                        int count);

}  // namespace tarv
