// The translated form of an object image: the image decoded once into a
// stream of fixed-size instructions (operands decoded, runs of plain
// instructions laid out in order), an index from byte offset to
// instruction, and fused instructions for the statements compiled code is
// made of. run_step_translated runs it with the same observable effects as
// the reference interpreter: the same pool cells in the same order, the
// same faults, pcs and quit checks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vm/opcode_info.h"

namespace tarv {

struct VmState;
struct ScriptContext;
struct Value;
struct StatementPlan;

// The integer operators that never fault, which fused statements apply.
inline constexpr uint8_t kFusedOperators[] = {
    kOpEq,  kOpNe,  kOpGe,  kOpLe, kOpShl, kOpShr, kOpLogicalAnd, kOpLogicalOr,
    kOpAdd, kOpSub, kOpMul, kOpGt, kOpLt,  kOpAnd, kOpOr,         kOpXor,
};
inline constexpr uint8_t kFusedOperatorCount = sizeof kFusedOperators;

enum class TOp : uint8_t {
    kPush,        // push_cell(kind, x)
    kPushString,  // push the expanded record at x (kind 1: nothing embedded, its own bytes)
    kOperator,    // operator x
    kCommand,     // command x; pc = next; ends the step
    kCall,        // subroutine call to x; ends the step
    kInvalid,     // the opcode byte x has no meaning; ends the step
    kDirect,      // the step goes on in the reference interpreter at `at`
    kLink,        // go on at instruction x (its offset was decoded elsewhere)
    // Fused statements. Each is followed by the plain instructions it stands
    // for, which run instead whenever the fused form does not apply.
    kSetValue,     // var x = a; (then the end of the statement)
    kJump,         // label x; goto
    kPlanned,      // any other assignment statement of integers (a StatementPlan)
    kPlannedJump,  // label; an integer condition; ifgoto or nifgoto (a StatementPlan)
    // These two come in one variant per fused operator and kinds of operand
    // (see fused_variant), so that they are part of the instruction's
    // dispatch.
    kSetBinary,  // var x = a op b; (then the end of the statement)
    kBranch = kSetBinary + 4 * kFusedOperatorCount,  // label x; a op b; ifgoto or nifgoto
                                                     // (kind: 1 ifgoto, 0 nifgoto)
};

// A fused operand: an integer constant or a variable.
enum : uint8_t { kOperandInt = 0, kOperandVar = 1 };

// The variant of kSetBinary or kBranch for the operator at `index` in
// kFusedOperators and the operands' kinds.
inline constexpr TOp fused_variant(TOp first, int index, int a_kind, int b_kind) {
    return TOp(uint8_t(uint8_t(first) + 4 * index + 2 * a_kind + b_kind));
}

// 16 bytes: a 1 MB image decodes into some 800,000 of them.
struct TInsn {
    TOp op = TOp::kDirect;
    uint8_t kind = 0;  // push: value type; string push: 1 plain; kBranch: 1 ifgoto, 0 nifgoto
    uint8_t skip = 0;  // fused: number of plain instructions that follow
    int32_t at = 0;    // offset of the (first) opcode
    int32_t next = 0;  // offset after the instruction (after the whole fused statement)
    // The operand; kJump: the label; kSetValue, kSetBinary, kBranch: the
    // statement's entry in Translation::fused; kPlanned, kPlannedJump: its
    // entry in Translation::plans.
    uint32_t x = 0;
};
static_assert(sizeof(TInsn) == 16);

// A fused assignment or branch: its operands as decoded, and the slots its
// variables name as context `owner` found them while the machine's variable
// generation was `generation` (null for a constant operand). Finding a
// variable is a chain of dependent loads (id, index, body, slot array); a
// remembered slot is one.
struct alignas(64) FusedStatement {  // one cache line
    const ScriptContext* owner = nullptr;
    uint64_t generation = 0;
    Value** x_slot = nullptr;
    Value** a_slot = nullptr;
    Value** b_slot = nullptr;
    uint32_t x = 0;  // the assigned variable, or the branch's label
    uint32_t a = 0;  // operands: an integer or a variable id
    uint32_t b = 0;
    uint8_t a_kind = kOperandInt;
    uint8_t b_kind = kOperandInt;
};

struct Translation {
    const uint8_t* data = nullptr;  // the image it was made from
    int32_t size = 0;
    std::vector<TInsn> code;
    // For every byte offset, the instruction that starts there, or -1 when
    // no decoded instruction does (the reference interpreter runs from it).
    std::vector<int32_t> entry;
    // One per fused assignment and branch. Their remembered slots change as
    // scripts run while the rest stays as decoded; only the script thread
    // runs translations.
    mutable std::vector<FusedStatement> fused;
    // One per planned statement, made when it first runs.
    mutable std::vector<std::unique_ptr<StatementPlan>> plans;
};

// Decodes the image (which must stay alive and unchanged while the result is
// used). Decoding starts at offset 0, every label pushed, every call target
// and the offset after every command and call, and then sweeps the whole
// image; an offset no decoded instruction starts at is left to the
// reference interpreter.
std::shared_ptr<const Translation> translate_image(const uint8_t* data, int32_t size);

// One step over the translated form of the context's image (translated
// first if the image has none or it was made from other bytes).
int run_step_translated(VmState& vm, ScriptContext& ctx);

}  // namespace tarv
