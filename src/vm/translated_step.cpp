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

// An operand that reads in place as an integer; `body` is the variable's
// body (null for a constant).
inline bool int_operand(VmState& vm, ScriptContext& ctx, uint8_t kind, uint32_t operand,
                        int32_t& out, VarBody*& body) {
    if (kind == kOperandInt) {
        out = int32_t(operand);
        body = nullptr;
        return true;
    }
    body = scalar_source(vm, ctx, operand);
    if (!body) return false;
    const Value* v = body->slots[0];
    if (!v || v->type != VT_INT) return false;
    out = v->i;
    return true;
}

// The body an assignment to variable `id` writes, as scalar_target finds it
// (null when the plain instructions must run). `known` is the body already
// found for the first operand when that operand is `id` itself.
inline VarBody* target_body(VmState& vm, ScriptContext& ctx, const TInsn& f, VarBody* known) {
    if (known && f.a_kind == kOperandVar && f.a == f.x) return known;  // holds an integer
    Value target{VT_VARIABLE, {int32_t(f.x)}};
    return scalar_target(vm, ctx, &target);
}

inline void fill(Value* v, int32_t type, uint32_t payload) {
    v->type = type;
    v->u = payload;
}

// The old value of an assigned slot goes back to the pool last; the free
// entry at `top_slot` was left for it. Without an old value that entry is
// not needed.
inline void release_old(ValuePool& pool, Value* old, int32_t top_slot) {
    if (old && old->type != VT_STRING) {
        pool.free_stack()[top_slot] = pool.index_of(old);
        return;
    }
    pool.give_back(-1);
    if (old) pool.release(old);  // drops the text
}

// Each fused form below takes the cells its plain instructions would take
// (from the top of the free stack: h1 first), writes into them what those
// instructions would, and leaves the free stack as their releases would:
// only the net change is written.

// var x = a op b; : pushes of x (h1), a (h2), b (h3); the operator's result
// (h4) becomes x's value; the operator releases h2 and h3, the assignment h1
// and then the old value.
inline bool set_binary(VmState& vm, ScriptContext& ctx, const TInsn& f) {
    ValuePool& pool = vm.pool;
    const int32_t t = pool.free_count();
    if (ctx.sp != ctx.frame_base() || ctx.sp > kValueStackSize - 3 || t < 4) return false;
    int32_t x, y, r = 0;
    VarBody *a_body, *b_body;
    if (!int_operand(vm, ctx, f.a_kind, f.a, x, a_body) ||
        !int_operand(vm, ctx, f.b_kind, f.b, y, b_body)) {
        return false;
    }
    int_binary(f.binop, x, y, r);
    VarBody* body = target_body(vm, ctx, f, a_body);
    if (!body) return false;
    int32_t* const free = pool.free_stack();
    Value* const cells = pool.cells();
    const int32_t h1 = free[t - 1], h2 = free[t - 2], h3 = free[t - 3], h4 = free[t - 4];
    fill(&cells[h1], VT_VARIABLE, f.x);
    fill(&cells[h2], VT_INT, uint32_t(x));
    fill(&cells[h3], VT_INT, uint32_t(y));
    fill(&cells[h4], VT_INT, uint32_t(r));
    free[t - 4] = h2;  // free[t - 3] stays h3
    free[t - 2] = h1;
    Value* const old = body->slots[0];
    body->slots[0] = &cells[h4];
    release_old(pool, old, t - 1);
    return true;
}

// var x = a; : pushes of x (h1) and a (h2, x's new value); the assignment
// releases h1 and then the old value.
inline bool set_value(VmState& vm, ScriptContext& ctx, const TInsn& f) {
    ValuePool& pool = vm.pool;
    const int32_t t = pool.free_count();
    if (ctx.sp != ctx.frame_base() || ctx.sp > kValueStackSize - 2 || t < 2) return false;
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
    int32_t* const free = pool.free_stack();
    Value* const cells = pool.cells();
    const int32_t h1 = free[t - 1], h2 = free[t - 2];
    fill(&cells[h1], VT_VARIABLE, f.x);
    fill(&cells[h2], type, payload);
    free[t - 2] = h1;
    Value* const old = body->slots[0];
    body->slots[0] = &cells[h2];
    release_old(pool, old, t - 1);
    return true;
}

// label x; a op b; ifgoto / nifgoto: pushes of the label (h1), a (h2), b
// (h3) and the operator's result (h4, the condition); the operator releases
// h2 and h3, the jump the label and the condition. Ends the step.
inline bool branch(VmState& vm, ScriptContext& ctx, const TInsn& f) {
    ValuePool& pool = vm.pool;
    const int32_t t = pool.free_count();
    if (ctx.sp > kValueStackSize - 3 || int32_t(f.x) < 0 || t < 4) return false;
    int32_t x, y, r = 0;
    VarBody *a_body, *b_body;
    if (!int_operand(vm, ctx, f.a_kind, f.a, x, a_body) ||
        !int_operand(vm, ctx, f.b_kind, f.b, y, b_body)) {
        return false;
    }
    int_binary(f.binop, x, y, r);
    int32_t* const free = pool.free_stack();
    Value* const cells = pool.cells();
    const int32_t h1 = free[t - 1], h2 = free[t - 2], h3 = free[t - 3], h4 = free[t - 4];
    fill(&cells[h1], VT_LABEL, f.x);
    fill(&cells[h2], VT_INT, uint32_t(x));
    fill(&cells[h3], VT_INT, uint32_t(y));
    fill(&cells[h4], VT_INT, uint32_t(r));
    free[t - 4] = h2;  // free[t - 3] stays h3
    free[t - 2] = h1;
    free[t - 1] = h4;
    ctx.code.pc = (r == 0) == (f.kind == 1) ? int32_t(f.x) : f.next;
    return true;
}

// label x; goto: the label's cell is taken and given back. Ends the step.
inline bool jump(VmState& vm, ScriptContext& ctx, const TInsn& f) {
    ValuePool& pool = vm.pool;
    const int32_t t = pool.free_count();
    if (ctx.sp > kValueStackSize - 1 || t < 1) return false;
    fill(&pool.cells()[pool.free_stack()[t - 1]], VT_LABEL, f.x);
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
