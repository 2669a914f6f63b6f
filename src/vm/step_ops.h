// The pieces of one step that the reference interpreter and the translated
// form share: pushes, the fast paths of the hottest operators and flow
// commands, subroutine calls, the fault reports, and operand decoding. Both
// run every opcode through these, so that pool cells, faults and the pc
// come out the same whichever form runs a script.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "common/sjis.h"
#include "vm/args.h"
#include "vm/command_set.h"
#include "vm/interpreter.h"
#include "vm/message_format.h"
#include "vm/opcode_info.h"
#include "vm/value.h"
#include "vm/var_store.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace tarv::step_ops {

// Names the instruction at `at` (VmState::instruction_at) while its general
// code runs: the step's own position stays where the step began, and a
// fault reported meanwhile names this instruction instead.
struct RunningInstruction {
    VmState& vm;
    RunningInstruction(VmState& vm, int32_t at) : vm(vm) { vm.instruction_at = at; }
    ~RunningInstruction() { vm.instruction_at = -1; }
    RunningInstruction(const RunningInstruction&) = delete;
    RunningInstruction& operator=(const RunningInstruction&) = delete;
};

// `at`: the push's offset, named by the overflow's report.
inline void push_fast(VmState& vm, ScriptContext& ctx, Value* v, int32_t at) {
    if (ctx.sp < kValueStackSize) {
        ctx.stack[size_t(ctx.sp++)] = v;
    } else {
        RunningInstruction running(vm, at);
        push(ctx, v);  // reports the overflow
    }
}

inline void push_cell(VmState& vm, ScriptContext& ctx, int32_t type, uint32_t payload,
                      int32_t at = -1) {
    Value* v = vm.pool.alloc();
    if (v) {
        v->type = type;
        v->u = payload;
    } else {
        system_warning(vm, sjis("変数使用数が最大値を超えました"));
    }
    push_fast(vm, ctx, v, at);
}

// A string push: the text goes into the cell's kept buffer.
inline void push_text(VmState& vm, ScriptContext& ctx, std::string_view text, int32_t at = -1) {
    Value* v = vm.pool.alloc();
    if (v) {
        v->type = VT_STRING;
        v->u = 0;
        vm.pool.text(v).assign(text);
    } else {
        system_warning(vm, sjis("変数使用数が最大値を超えました"));
    }
    push_fast(vm, ctx, v, at);
}

// A string record's expansion for the push at `at` (its embeds pop values,
// which may fault).
inline std::string expand_pushed_string(VmState& vm, ScriptContext& ctx, int32_t record,
                                        int32_t at) {
    RunningInstruction running(vm, at);
    return expand_string(vm, ctx, record);
}

inline int outside_image(VmState& vm, ScriptContext& ctx, int32_t at) {
    ctx.code.pc = at;
    script_fatal(vm, ctx, sjis_format("アドレス%5d : コードの範囲外を実行しました", at),
                 sjis("実行時のエラー"));
    return ctx.ended;
}

// A call's faults name the call instruction (operand_at - 1).
inline int subroutine_call(VmState& vm, ScriptContext& ctx, int32_t operand_at, int32_t return_to,
                           int32_t target) {
    ctx.code.pc = operand_at;
    if (ctx.depth >= kCallStackSize) {
        RunningInstruction running(vm, operand_at - 1);
        script_fatal(vm, ctx,
                     sjis("リターンスタックレベルを超えました\n不当な再帰呼び出しと思われます"),
                     "(call)");
    } else if (ctx.frame_count >= kCallStackSize) {
        RunningInstruction running(vm, operand_at - 1);
        script_fatal(vm, ctx,
                     sjis("パラメータスタックレベルを超えました\n不当な再帰呼び出しと思われます"),
                     "(call)");
    } else {
        ctx.returns[size_t(ctx.depth++)] = return_to;
        ctx.code.pc = target;
        ctx.frames[size_t(ctx.frame_count++)] = ctx.sp;
    }
    if (ctx.code.pc < 0 || ctx.code.pc >= ctx.code.size) {
        RunningInstruction running(vm, operand_at - 1);
        script_fatal(vm, ctx, sjis("未定義ラベルを関数呼び出しに使用しました"), "(call)");
        return 0;
    }
    return ctx.ended;
}

// --- fast paths ------------------------------------------------------------
// The common cases of the hottest opcodes, done in place. Each one makes the
// same pool allocations and releases, in the same order, as the general
// code, so that cells are handed out exactly as they would be; anything out
// of the ordinary returns false and takes the general path.

// A variable operand read in place: popping it releases its cell and the
// copy of the variable's value takes that same cell back (last released,
// first reused), so the copy can be written straight over it.
inline bool read_in_place(VmState& vm, ScriptContext& ctx, Value* cell) {
    if (cell->type != VT_VARIABLE) return true;
    VarBody* body = ctx.locals.find(cell->i);
    if (!body) body = vm.global_store.find(cell->i);
    if (!body || body->dim1 != 0) return false;
    const Value* v = body->slots[0];
    if (!v || v->type == VT_REFERENCE || v->type == VT_STRING) return false;
    cell->type = v->type;
    cell->u = v->u;
    return true;
}

// The integer operators that never fault: r = x op y, or false for any
// other operator.
inline bool int_binary(int op, int32_t x, int32_t y, int32_t& r) {
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    switch (op) {
        case kOpEq:
            r = x == y;
            break;
        case kOpNe:
            r = x != y;
            break;
        case kOpGe:
            r = !(y > x);
            break;
        case kOpLe:
            r = !(x > y);
            break;
        case kOpShl:
            r = int32_t(ux << (uy & 31));
            break;
        case kOpShr:
            r = x >> (uy & 31);
            break;
        case kOpLogicalAnd:
            r = x != 0 && y != 0;
            break;
        case kOpLogicalOr:
            r = x != 0 || y != 0;
            break;
        case kOpAdd:
            r = int32_t(ux + uy);
            break;
        case kOpSub:
            r = int32_t(ux - uy);
            break;
        case kOpMul:
            r = int32_t(ux * uy);
            break;
        case kOpGt:
            r = x > y;
            break;
        case kOpLt:
            r = y > x;
            break;
        case kOpAnd:
            r = int32_t(ux & uy);
            break;
        case kOpOr:
            r = int32_t(ux | uy);
            break;
        case kOpXor:
            r = int32_t(ux ^ uy);
            break;
        default:
            return false;
    }
    return true;
}

// --- binary operators in place --------------------------------------------
// Integer operators, + of two strings and the comparisons of two strings,
// computed from the operands' values where they lie. The general code pops a
// variable operand by releasing its cell and copying the variable's value
// into that same cell (last released, first reused), and drops the copy
// again after the operator: the cells taken and given back are the same
// when the copy is never made, and a given-back cell's contents cannot be
// seen.

// The value an operand cell stands for when popped as a value: the cell
// itself, or the value of the scalar variable it names (one reference
// followed). Null where the general code must pop it (an unknown or array
// variable, an empty slot or reference: those report).
inline const Value* operand_value(VmState& vm, ScriptContext& ctx, const Value* cell) {
    if (cell->type != VT_VARIABLE) return cell;
    VarBody* body = ctx.locals.find(cell->i);
    if (!body) body = vm.global_store.find(cell->i);
    if (!body || body->dim1 != 0) return nullptr;
    const Value* v = body->slots[0];
    if (v && v->type == VT_REFERENCE) [[unlikely]] {
        Value* const* target = resolve_ref(vm, vm.pool.ref(v));
        v = target ? *target : nullptr;
    }
    return v;
}

// Texts longer than this go the general way, which also makes the reports
// of joins that cannot be had.
inline constexpr size_t kInPlaceTextLimit = size_t(1) << 20;

// x > y for two texts as the general comparison makes it: the bytes up to
// and including the shorter one's terminating zero.
inline bool text_greater(std::string_view x, std::string_view y) {
    return std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()) + 1) > 0;
}

// l op r for two texts into `result`; false for an operator that does not
// take them (or a join too long to do here).
inline bool string_binary(VmState& vm, int op, const Value* a, const Value* b, Value*& result) {
    const std::string_view l = vm.pool.text_view(a), r = vm.pool.text_view(b);
    int32_t flag;
    switch (op) {
        case kOpAdd: {
            if (l.size() + r.size() >= kInPlaceTextLimit) return false;
            // Popping the operands takes nothing net, so the result's cell
            // is the next free one; without one the general code warns.
            result = vm.pool.alloc();  // neither operand's value: those are live
            if (!result) return false;
            std::string& joined = vm.pool.text(result);
            joined.assign(l);
            joined.append(r);
            result->type = VT_STRING;
            result->u = 0;
            return true;
        }
        case kOpEq:
            flag = l == r;
            break;
        case kOpNe:
            flag = l != r;
            break;
        case kOpGt:
            flag = text_greater(l, r);
            break;
        case kOpLt:
            flag = text_greater(r, l);
            break;
        case kOpGe:
            flag = !text_greater(r, l);
            break;
        case kOpLe:
            flag = !text_greater(l, r);
            break;
        default:
            return false;
    }
    result = vm.pool.alloc();
    if (!result) return false;
    result->type = VT_INT;
    result->i = flag;
    return true;
}

inline bool fast_binary(VmState& vm, ScriptContext& ctx, int op) {
    if (ctx.sp < 2) return false;
    Value* const b = ctx.stack[size_t(ctx.sp - 1)];
    Value* const a = ctx.stack[size_t(ctx.sp - 2)];
    if (!a || !b) return false;
    const Value* const vb = operand_value(vm, ctx, b);
    const Value* const va = operand_value(vm, ctx, a);
    if (!va || !vb) {
        // An array element or a fault: the general code pops the operands.
        // A variable on the right with a plain value is replaced by that
        // value now, as popping it would copy it into the same cell, so that
        // the general code need not look it up again.
        if (vb && vb != b && vb->type != VT_STRING && vb->type != VT_REFERENCE &&
            vb->type != VT_VARIABLE) {
            b->type = vb->type;
            b->u = vb->u;
        }
        return false;
    }
    Value* result;
    if (va->type == VT_INT && vb->type == VT_INT) {
        int32_t r;
        if (!int_binary(op, va->i, vb->i, r)) return false;  // not reached: operate() picks
        result = vm.pool.alloc();
        if (!result) return false;
        result->type = VT_INT;
        result->i = r;
    } else if (va->type == VT_STRING && vb->type == VT_STRING) {
        if (!string_binary(vm, op, va, vb, result)) return false;
    } else {
        return false;
    }
    vm.pool.release(a);
    vm.pool.release(b);
    ctx.stack[size_t(ctx.sp - 1)] = nullptr;
    ctx.stack[size_t(ctx.sp - 2)] = result;
    --ctx.sp;
    return true;
}

// The scalar body an assignment target names (created locally when neither
// store has the id), or null for anything else.
inline VarBody* scalar_target(VmState& vm, ScriptContext& ctx, const Value* target) {
    if (!target || target->type != VT_VARIABLE || !VarStore::valid_id(target->i)) return nullptr;
    VarBody* body = ctx.locals.find(target->i);
    if (!body) body = vm.global_store.find(target->i);
    if (!body) body = ctx.locals.create(vm, target->i);
    if (!body || body->dim1 != 0) return nullptr;
    const Value* held = body->slots[0];
    return held && held->type == VT_REFERENCE ? nullptr : body;
}

// The top two entries (the value above the variable naming `body`) leave
// the stack; the variable's cell goes back, then the old value, and the
// value is the scalar's new one.
inline void store_popped(VmState& vm, ScriptContext& ctx, Value* variable, VarBody& body,
                         Value* value) {
    ctx.stack[size_t(ctx.sp - 1)] = nullptr;
    ctx.stack[size_t(ctx.sp - 2)] = nullptr;
    ctx.sp -= 2;
    vm.pool.release(variable);
    if (body.slots[0]) vm.pool.release(body.slots[0]);
    body.slots[0] = value;
}

inline bool fast_assign(VmState& vm, ScriptContext& ctx) {
    if (ctx.sp < 2) return false;
    Value* const value = ctx.stack[size_t(ctx.sp - 1)];
    Value* const target = ctx.stack[size_t(ctx.sp - 2)];
    if (!value || !read_in_place(vm, ctx, value)) return false;
    VarBody* body = scalar_target(vm, ctx, target);
    if (!body) return false;
    store_popped(vm, ctx, target, *body, value);
    return true;
}

// ++ and -- of a scalar integer variable.
inline bool fast_step(VmState& vm, ScriptContext& ctx, int32_t delta) {
    if (ctx.sp < 1) return false;
    Value* const target = ctx.stack[size_t(ctx.sp - 1)];
    VarBody* body = scalar_target(vm, ctx, target);
    if (!body || !body->slots[0] || body->slots[0]->type != VT_INT) return false;
    ctx.stack[size_t(--ctx.sp)] = nullptr;
    vm.pool.release(target);
    Value* const result = vm.pool.alloc();  // the target's cell
    Value* const old = body->slots[0];
    result->type = VT_INT;
    result->i = int32_t(uint32_t(old->i) + uint32_t(delta));
    vm.pool.release(old);
    body->slots[0] = result;
    return true;
}

// goto with a label.
inline bool fast_jump(VmState& vm, ScriptContext& ctx) {
    if (ctx.sp < 1) return false;
    Value* const label = ctx.stack[size_t(ctx.sp - 1)];
    if (!label || !read_in_place(vm, ctx, label) || label->type != VT_LABEL) return false;
    ctx.code.pc = label->i;
    ctx.stack[size_t(--ctx.sp)] = nullptr;
    vm.pool.release(label);
    return true;
}

// ifgoto / nifgoto with an integer condition and a label.
inline bool fast_conditional_jump(VmState& vm, ScriptContext& ctx, bool when_zero) {
    if (ctx.sp < 2) return false;
    Value* const condition = ctx.stack[size_t(ctx.sp - 1)];
    Value* const label = ctx.stack[size_t(ctx.sp - 2)];
    if (!condition || !label || !read_in_place(vm, ctx, condition) ||
        !read_in_place(vm, ctx, label)) {
        return false;
    }
    if (condition->type != VT_INT || label->type != VT_LABEL || label->i < 0) return false;
    if ((condition->i == 0) == when_zero) ctx.code.pc = label->i;
    ctx.stack[size_t(ctx.sp - 1)] = nullptr;
    ctx.stack[size_t(ctx.sp - 2)] = nullptr;
    ctx.sp -= 2;
    vm.pool.release(label);
    vm.pool.release(condition);
    return true;
}

// argset of a plain value into a scalar parameter.
inline bool fast_argset(VmState& vm, ScriptContext& ctx) {
    if (ctx.sp < 2) return false;
    Value* const param = ctx.stack[size_t(ctx.sp - 1)];
    Value* const arg = ctx.stack[size_t(ctx.sp - 2)];
    if (!arg || (arg->type == VT_VARIABLE && !read_in_place(vm, ctx, arg))) return false;
    VarBody* body = scalar_target(vm, ctx, param);
    if (!body) return false;
    store_popped(vm, ctx, param, *body, arg);
    ctx.frames[size_t(ctx.frame_count - 1)] = ctx.sp;
    return true;
}

// --- operators -------------------------------------------------------------

// `at`: the operator's offset, which the general code's faults name.
inline void operate(VmState& vm, ScriptContext& ctx, int op, int32_t at = -1) {
    switch (op) {
        case kOpEndStatement:
            if (ctx.sp == ctx.frame_base()) return;
            break;
        case kOpSet:
            if (fast_assign(vm, ctx)) return;
            break;
        case kOpInc:
            if (fast_step(vm, ctx, 1)) return;
            break;
        case kOpDec:
            if (fast_step(vm, ctx, -1)) return;
            break;
        case kOpEq:
        case kOpNe:
        case kOpGe:
        case kOpLe:
        case kOpShl:
        case kOpShr:
        case kOpLogicalAnd:
        case kOpLogicalOr:
        case kOpAdd:
        case kOpSub:
        case kOpMul:
        case kOpGt:
        case kOpLt:
        case kOpAnd:
        case kOpOr:
        case kOpXor:
            // Both operands are read as values: reading them in place is safe.
            if (fast_binary(vm, ctx, op)) return;
            break;
        default:
            break;
    }
    RunningInstruction running(vm, at);
    evaluate_operator(vm, ctx, op);
}

// --- commands --------------------------------------------------------------

inline void leave_call(VmState& vm, ScriptContext& ctx) {
    if (ctx.depth < 1 || ctx.frame_count < 2) {
        script_fatal(vm, ctx, sjis("呼び出しのないreturnです"), "return");
        return;
    }
    --ctx.frame_count;
    ctx.code.pc = ctx.returns[size_t(--ctx.depth)];
}

// Flow commands run in place when their arguments are plain; return always
// does, as it only moves the call stacks. Everything else is dispatched.
[[gnu::always_inline]] inline void command(VmState& vm, ScriptContext& ctx, int32_t id) {
    if ((id == command_id::kIfGoto || id == command_id::kNifGoto) &&
        fast_conditional_jump(vm, ctx, id == command_id::kIfGoto)) {
        return;
    }
    if (id == command_id::kArgset && fast_argset(vm, ctx)) return;
    if (id == command_id::kReturn) return leave_call(vm, ctx);
    if ((id == command_id::kGoto || id == command_id::kGotoAlt) && fast_jump(vm, ctx)) return;
    dispatch_command(vm, ctx, id);
}

// --- fetch and decode ------------------------------------------------------

// The operand of width W at pc (little-endian, zero-extended); false when
// it would run past the image.
template <int W>
inline bool read_operand(const uint8_t* code, int32_t size, int32_t& pc, uint32_t& operand) {
    if (pc > size - W) return false;
    operand = code[pc];
    if constexpr (W >= 2) operand |= uint32_t(code[pc + 1]) << 8;
    if constexpr (W == 4) operand |= uint32_t(code[pc + 2]) << 16 | uint32_t(code[pc + 3]) << 24;
    pc += W;
    return true;
}

// The operand of a member of a three-width family (32-bit at the base
// byte, 16-bit at base + 0x10, 8-bit at base + 0x20).
inline bool read_family_operand(uint8_t opcode, const uint8_t* code, int32_t size, int32_t& pc,
                                uint32_t& operand) {
    if (opcode < opcode::kWidth16) return read_operand<4>(code, size, pc, operand);
    if (opcode < opcode::kWidth8) return read_operand<2>(code, size, pc, operand);
    return read_operand<1>(code, size, pc, operand);
}

inline int invalid_opcode(VmState& vm, ScriptContext& ctx, int32_t at, int32_t next,
                          uint8_t opcode) {
    ctx.code.pc = next;
    RunningInstruction running(vm, at);
    script_fatal(
        vm, ctx,
        sjis_format("アドレス%5d : おかしな命令「%02x」を実行しました", at, unsigned(opcode)),
        sjis("実行時のエラー"));
    return ctx.ended;
}

}  // namespace tarv::step_ops
