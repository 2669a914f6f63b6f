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

// The scalar slot of variable `id` as the context finds it, or null.
[[gnu::always_inline]] inline Value** scalar_slot(VmState& vm, ScriptContext& ctx, uint32_t id) {
    VarBody* body = ctx.locals.find(int32_t(id));
    if (!body) body = vm.global_store.find(int32_t(id));
    return body && body->dim1 == 0 ? &body->slots[0] : nullptr;
}

// Looks the statement's slots up again (another context ran it last, or a
// body has come, gone or been reshaped since).
[[gnu::noinline]] const SlotCache& refresh_slots(VmState& vm, ScriptContext& ctx, SlotCache& c,
                                                 const TInsn& f) {
    c.owner = &ctx;
    c.generation = vm.var_generation;
    c.x = f.op >= TOp::kBranch ? nullptr : scalar_slot(vm, ctx, f.x);
    c.a = f.a_kind == kOperandVar ? scalar_slot(vm, ctx, f.a) : nullptr;
    c.b = f.b_kind == kOperandVar ? scalar_slot(vm, ctx, f.b) : nullptr;
    return c;
}

[[gnu::always_inline]] inline const SlotCache& slots_of(VmState& vm, ScriptContext& ctx,
                                                        const Translation& t, const TInsn& f) {
    SlotCache& c = t.caches[f.cache];
    if (c.owner == &ctx && c.generation == vm.var_generation) [[likely]]
        return c;
    return refresh_slots(vm, ctx, c, f);
}

// An operand that reads in place as an integer (`slot` is the variable's).
[[gnu::always_inline]] inline bool int_operand(uint8_t kind, uint32_t operand, Value* const* slot,
                                               int32_t& out) {
    if (kind == kOperandInt) {
        out = int32_t(operand);
        return true;
    }
    const Value* v = slot ? *slot : nullptr;
    if (!v || v->type != VT_INT) return false;
    out = v->i;
    return true;
}

// The value an assignment replaces through `slot`; false when the plain
// instructions must run (no scalar body yet, which they create, or a
// reference, which they follow).
[[gnu::always_inline]] inline bool assignable(Value* const* slot, Value*& old) {
    if (!slot) return false;
    old = *slot;
    return !old || old->type != VT_REFERENCE;
}

[[gnu::always_inline]] inline void fill(Value* v, int32_t type, uint32_t payload) {
    v->type = type;
    v->u = payload;
}

// No old value, or a string: the entry left for it is given up, and a
// string goes back through release, which drops its text.
[[gnu::noinline]] void release_old_text(ValuePool& pool, Value* old) {
    pool.give_back(-1);
    if (old) pool.release(old);
}

// The old value of an assigned slot goes back to the pool last; the free
// entry at `top_slot` was left for it. Without an old value that entry is
// not needed.
[[gnu::always_inline]] inline void release_old(ValuePool& pool, Value* old, int32_t top_slot) {
    if (old && old->type != VT_STRING) {
        pool.free_stack()[top_slot] = pool.index_of(old);
        return;
    }
    release_old_text(pool, old);
}

// Each fused form below takes the cells its plain instructions would take
// (from the top of the free stack: h1 first) and leaves the free stack as
// their releases would: only the net change is written. It runs only where
// the pool has been that low before (else the plain instructions run), so
// the cells it takes and gives back within the statement have all been
// handed out before and nothing of them can be seen: only the cell that
// becomes a variable's value is written.

// var x = a op b; : pushes of x (h1), a (h2), b (h3); the operator's result
// (h4) becomes x's value; the operator releases h2 and h3, the assignment h1
// and then the old value.
template <int Op>
[[gnu::always_inline]] inline bool set_binary(VmState& vm, ScriptContext& ctx,
                                              const Translation& tr, const TInsn& f) {
    ValuePool& pool = vm.pool;
    const int32_t t = pool.free_count();
    if (ctx.sp != ctx.frame_base() || ctx.sp > kValueStackSize - 3 || t - 4 < pool.low_water()) {
        return false;
    }
    const SlotCache& c = slots_of(vm, ctx, tr, f);
    int32_t x, y, r = 0;
    Value* old;
    if (!int_operand(f.a_kind, f.a, c.a, x) || !int_operand(f.b_kind, f.b, c.b, y) ||
        !assignable(c.x, old)) {
        return false;
    }
    int_binary(Op, x, y, r);
    int32_t* const free = pool.free_stack();
    Value* const cells = pool.cells();
    const int32_t h1 = free[t - 1], h2 = free[t - 2], h4 = free[t - 4];
    fill(&cells[h4], VT_INT, uint32_t(r));
    free[t - 4] = h2;  // free[t - 3] stays h3
    free[t - 2] = h1;
    *c.x = &cells[h4];
    release_old(pool, old, t - 1);
    return true;
}

// var x = a; : pushes of x (h1) and a (h2, x's new value); the assignment
// releases h1 and then the old value.
[[gnu::always_inline]] inline bool set_value(VmState& vm, ScriptContext& ctx, const Translation& tr,
                                             const TInsn& f) {
    ValuePool& pool = vm.pool;
    const int32_t t = pool.free_count();
    if (ctx.sp != ctx.frame_base() || ctx.sp > kValueStackSize - 2 || t - 2 < pool.low_water()) {
        return false;
    }
    const SlotCache& c = slots_of(vm, ctx, tr, f);
    int32_t type = VT_INT;
    uint32_t payload = f.a;
    if (f.a_kind == kOperandVar) {
        const Value* v = c.a ? *c.a : nullptr;
        if (!v || v->type == VT_REFERENCE || v->type == VT_STRING) return false;
        type = v->type;
        payload = v->u;
    }
    Value* old;
    if (!assignable(c.x, old)) return false;
    int32_t* const free = pool.free_stack();
    Value* const cells = pool.cells();
    const int32_t h1 = free[t - 1], h2 = free[t - 2];
    fill(&cells[h2], type, payload);
    free[t - 2] = h1;
    *c.x = &cells[h2];
    release_old(pool, old, t - 1);
    return true;
}

// label x; a op b; ifgoto / nifgoto: pushes of the label (h1), a (h2), b
// (h3) and the operator's result (h4, the condition); the operator releases
// h2 and h3, the jump the label and the condition. Ends the step.
template <int Op>
[[gnu::always_inline]] inline bool branch(VmState& vm, ScriptContext& ctx, const Translation& tr,
                                          const TInsn& f) {
    ValuePool& pool = vm.pool;
    const int32_t t = pool.free_count();
    if (ctx.sp > kValueStackSize - 3 || int32_t(f.x) < 0 || t - 4 < pool.low_water()) return false;
    const SlotCache& c = slots_of(vm, ctx, tr, f);
    int32_t x, y, r = 0;
    if (!int_operand(f.a_kind, f.a, c.a, x) || !int_operand(f.b_kind, f.b, c.b, y)) return false;
    int_binary(Op, x, y, r);
    int32_t* const free = pool.free_stack();
    const int32_t h1 = free[t - 1], h2 = free[t - 2], h4 = free[t - 4];
    free[t - 4] = h2;  // free[t - 3] stays h3
    free[t - 2] = h1;
    free[t - 1] = h4;
    ctx.code.pc = (r == 0) == (f.kind == 1) ? int32_t(f.x) : f.next;
    return true;
}

// label x; goto: the label's cell is taken and given back. Ends the step.
[[gnu::always_inline]] inline bool jump(VmState& vm, ScriptContext& ctx, const TInsn& f) {
    ValuePool& pool = vm.pool;
    const int32_t t = pool.free_count();
    if (ctx.sp > kValueStackSize - 1 || t - 1 < pool.low_water()) return false;
    ctx.code.pc = int32_t(f.x);
    return true;
}

}  // namespace

// The cases of one fused operator's variants. A fused statement runs
// nothing that could raise the quit flag.
#define TARV_FUSED_CASES(N)                                                     \
    case uint8_t(fused_variant(TOp::kSetBinary, N)):                            \
        k += set_binary<kFusedOperators[N]>(vm, ctx, *t, in) ? in.skip + 1 : 1; \
        continue;                                                               \
    case uint8_t(fused_variant(TOp::kBranch, N)):                               \
        if (branch<kFusedOperators[N]>(vm, ctx, *t, in)) return ctx.ended;      \
        ++k;                                                                    \
        continue;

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
        switch (uint8_t(in.op)) {  // a number: the fused variants have no names
            case uint8_t(TOp::kPush):
                push_cell(vm, ctx, in.kind, in.x);
                ++k;
                break;
            case uint8_t(TOp::kPushString):
                if (in.kind == 1) {
                    const auto* text = reinterpret_cast<const char*>(data) + in.a;
                    push_text(vm, ctx, std::string_view(text, in.b));
                } else {
                    push_text(vm, ctx, expand_string(vm, ctx, int32_t(in.x)));
                }
                ++k;
                break;
            case uint8_t(TOp::kOperator):
                operate(vm, ctx, int(in.x));
                ++k;
                break;
            case uint8_t(TOp::kCommand):
                ctx.code.pc = in.next;
                command(vm, ctx, int32_t(in.x));
                return ctx.ended;
            case uint8_t(TOp::kCall):
                return subroutine_call(vm, ctx, in.at + 1, in.next, int32_t(in.x));
            case uint8_t(TOp::kInvalid):
                return invalid_opcode(vm, ctx, in.at, in.next, uint8_t(in.x));
            case uint8_t(TOp::kDirect):
                return continue_step_direct(vm, ctx, in.at);
            case uint8_t(TOp::kLink):
                k = int32_t(in.x);
                continue;  // nothing ran
                TARV_FUSED_CASES(0)
                TARV_FUSED_CASES(1)
                TARV_FUSED_CASES(2)
                TARV_FUSED_CASES(3)
                TARV_FUSED_CASES(4)
                TARV_FUSED_CASES(5)
                TARV_FUSED_CASES(6)
                TARV_FUSED_CASES(7)
                TARV_FUSED_CASES(8)
                TARV_FUSED_CASES(9)
                TARV_FUSED_CASES(10)
                TARV_FUSED_CASES(11)
                TARV_FUSED_CASES(12)
                TARV_FUSED_CASES(13)
                TARV_FUSED_CASES(14)
                TARV_FUSED_CASES(15)
#undef TARV_FUSED_CASES
            case uint8_t(TOp::kSetValue):
                k += set_value(vm, ctx, *t, in) ? in.skip + 1 : 1;
                continue;
            case uint8_t(TOp::kJump):
                if (jump(vm, ctx, in)) return ctx.ended;
                ++k;
                continue;
            default:  // not made by the translator
                return continue_step_direct(vm, ctx, in.at);
        }
        if (quit) return ctx.ended;
    }
}

}  // namespace tarv
