// The step loop over the translated form. Plain instructions run the same
// step operations as the reference interpreter. A fused statement first
// checks that its fast form applies (plain integer operands, enough free
// cells, nothing that could report); it then takes and releases pool cells
// in exactly the order the plain instructions would, so that cell indices,
// the pool's high-water mark and its exhaustion point stay the same. When
// it does not apply, the plain instructions that follow it run instead.
#include "vm/interpreter.h"
#include "vm/step_ops.h"
#include "vm/translation.h"

namespace tarv {
using namespace step_ops;
namespace {

// The scalar body of a variable read as a value, or null.
inline VarBody* scalar_source(VmState& vm, ScriptContext& ctx, uint32_t id) {
    VarBody* body = ctx.locals.find(int32_t(id));
    if (!body) body = vm.global_store.find(int32_t(id));
    return body && body->dim1 == 0 ? body : nullptr;
}

// An operand that reads in place as an integer.
inline bool int_operand(VmState& vm, ScriptContext& ctx, uint8_t kind, uint32_t operand,
                        int32_t& out) {
    if (kind == kOperandInt) {
        out = int32_t(operand);
        return true;
    }
    const VarBody* body = scalar_source(vm, ctx, operand);
    if (!body) return false;
    const Value* v = body->slots[0];
    if (!v || v->type != VT_INT) return false;
    out = v->i;
    return true;
}

inline bool free_cells(const ValuePool& pool, int32_t n) {
    return pool.free_count() >= n;
}

inline void fill(Value* v, int32_t type, uint32_t payload) {
    v->type = type;
    v->u = payload;
}

// var x = a op b; as pushes of x, a, b, the operator, the assignment and
// the end of the statement would do it.
inline bool set_binary(VmState& vm, ScriptContext& ctx, const TInsn& f) {
    if (ctx.sp != ctx.frame_base() || ctx.sp > kValueStackSize - 3) return false;
    if (!free_cells(vm.pool, 4)) return false;
    int32_t x, y, r = 0;
    if (!int_operand(vm, ctx, f.a_kind, f.a, x) || !int_operand(vm, ctx, f.b_kind, f.b, y))
        return false;
    int_binary(f.binop, x, y, r);
    Value target{VT_VARIABLE, {int32_t(f.x)}};
    VarBody* body = scalar_target(vm, ctx, &target);
    if (!body) return false;
    // Pushes of x, a and b, the operator's result; the operator releases a
    // and b, the assignment x.
    Value* c[4];
    vm.pool.alloc_n(c);
    fill(c[0], VT_VARIABLE, f.x);
    fill(c[1], VT_INT, uint32_t(x));
    fill(c[2], VT_INT, uint32_t(y));
    fill(c[3], VT_INT, uint32_t(r));
    Value* const back[3] = {c[1], c[2], c[0]};
    vm.pool.release_plain_n(back);
    if (body->slots[0]) vm.pool.release(body->slots[0]);
    body->slots[0] = c[3];
    return true;
}

// var x = a;
inline bool set_value(VmState& vm, ScriptContext& ctx, const TInsn& f) {
    if (ctx.sp != ctx.frame_base() || ctx.sp > kValueStackSize - 2) return false;
    if (!free_cells(vm.pool, 2)) return false;
    int32_t type = VT_INT;
    uint32_t payload = f.a;
    if (f.a_kind == kOperandVar) {
        const VarBody* source = scalar_source(vm, ctx, f.a);
        const Value* v = source ? source->slots[0] : nullptr;
        if (!v || v->type == VT_REFERENCE || v->type == VT_STRING) return false;
        type = v->type;
        payload = v->u;
    }
    Value target{VT_VARIABLE, {int32_t(f.x)}};
    VarBody* body = scalar_target(vm, ctx, &target);
    if (!body) return false;
    Value* c[2];
    vm.pool.alloc_n(c);
    fill(c[0], VT_VARIABLE, f.x);
    fill(c[1], type, payload);
    Value* const back[1] = {c[0]};
    vm.pool.release_plain_n(back);
    if (body->slots[0]) vm.pool.release(body->slots[0]);
    body->slots[0] = c[1];
    return true;
}

// label x; a op b; ifgoto / nifgoto. Ends the step when it applies.
inline bool branch(VmState& vm, ScriptContext& ctx, const TInsn& f) {
    if (ctx.sp > kValueStackSize - 3 || int32_t(f.x) < 0) return false;
    if (!free_cells(vm.pool, 4)) return false;
    int32_t x, y, r = 0;
    if (!int_operand(vm, ctx, f.a_kind, f.a, x) || !int_operand(vm, ctx, f.b_kind, f.b, y))
        return false;
    int_binary(f.binop, x, y, r);
    // Pushes of the label, a and b, the operator's result (the condition);
    // the operator releases a and b, the jump the label and the condition.
    Value* c[4];
    vm.pool.alloc_n(c);
    fill(c[0], VT_LABEL, f.x);
    fill(c[1], VT_INT, uint32_t(x));
    fill(c[2], VT_INT, uint32_t(y));
    fill(c[3], VT_INT, uint32_t(r));
    Value* const back[4] = {c[1], c[2], c[0], c[3]};
    vm.pool.release_plain_n(back);
    ctx.code.pc = (r == 0) == (f.kind == 1) ? int32_t(f.x) : f.next;
    return true;
}

// label x; goto. Ends the step when it applies.
inline bool jump(VmState& vm, ScriptContext& ctx, const TInsn& f) {
    if (ctx.sp > kValueStackSize - 1 || !free_cells(vm.pool, 1)) return false;
    Value* c[1];
    vm.pool.alloc_n(c);
    fill(c[0], VT_LABEL, f.x);
    vm.pool.release_plain_n(c);
    ctx.code.pc = int32_t(f.x);
    return true;
}

}  // namespace

int run_step_translated(VmState& vm, ScriptContext& ctx) {
    const int32_t& quit = *vm.quit_flag;
    if (quit) return ctx.ended;
    const int32_t pc = ctx.code.pc;
    const uint8_t* const data = ctx.code.data;
    if (!data || pc < 0 || pc >= ctx.code.size) return continue_step_direct(vm, ctx, pc);
    const Translation* t = ctx.code.translation.get();
    if (!t || t->data != data || t->size != ctx.code.size) {
        ctx.code.translation = translate_image(data, ctx.code.size);
        t = ctx.code.translation.get();
    }
    int32_t k = t->entry[size_t(pc)];
    if (k < 0) return continue_step_direct(vm, ctx, pc);
    const TInsn* const code = t->code.data();
    for (;;) {
        const TInsn& in = code[k];
        switch (in.op) {
            case TOp::kPush:
                push_cell(vm, ctx, in.kind, in.x);
                ++k;
                break;
            case TOp::kPushString:
                push_fast(ctx, make_string(vm, expand_string(vm, ctx, int32_t(in.x))));
                ++k;
                break;
            case TOp::kOperator:
                operate(vm, ctx, int(in.x));
                ++k;
                break;
            case TOp::kCommand:
                ctx.code.pc = in.next;
                command(vm, ctx, int32_t(in.x));
                return ctx.ended;
            case TOp::kCall:
                return subroutine_call(vm, ctx, in.at + 1, in.next, int32_t(in.x));
            case TOp::kInvalid:
                return invalid_opcode(vm, ctx, in.at, in.next, uint8_t(in.x));
            case TOp::kDirect:
                return continue_step_direct(vm, ctx, in.at);
            case TOp::kLink:
                k = int32_t(in.x);
                continue;  // nothing ran
            case TOp::kSetBinary:
                k += set_binary(vm, ctx, in) ? in.skip + 1 : 1;
                continue;  // runs nothing that could raise the quit flag
            case TOp::kSetValue:
                k += set_value(vm, ctx, in) ? in.skip + 1 : 1;
                continue;
            case TOp::kBranch:
                if (branch(vm, ctx, in)) return ctx.ended;
                ++k;
                continue;
            case TOp::kJump:
                if (jump(vm, ctx, in)) return ctx.ended;
                ++k;
                continue;
        }
        if (quit) return ctx.ended;
    }
}

}  // namespace tarv
