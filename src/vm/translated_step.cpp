// The step loop over the translated form. Plain instructions run the same
// step operations as the reference interpreter. A fused statement first
// checks that its fast form applies (plain integer operands, enough free
// cells, nothing that could report); it then takes and releases pool cells
// in exactly the order the plain instructions would, so that cell indices,
// the pool's high-water mark and its exhaustion point stay the same. When
// it does not apply, the plain instructions that follow it run instead.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "vm/interpreter.h"
#include "vm/statement_plan.h"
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
// body has come, gone or been reshaped since). Remembered only when every
// variable it names has a scalar body; else null, and the plain
// instructions run (and create the target when that is what is missing).
[[gnu::noinline]] const FusedStatement* refresh_slots(VmState& vm, ScriptContext& ctx,
                                                      FusedStatement& s, bool assigns) {
    s.owner = nullptr;
    s.x_slot = assigns ? scalar_slot(vm, ctx, s.x) : nullptr;
    s.a_slot = s.a_kind == kOperandVar ? scalar_slot(vm, ctx, s.a) : nullptr;
    s.b_slot = s.b_kind == kOperandVar ? scalar_slot(vm, ctx, s.b) : nullptr;
    if ((assigns && !s.x_slot) || (s.a_kind == kOperandVar && !s.a_slot) ||
        (s.b_kind == kOperandVar && !s.b_slot)) {
        return nullptr;
    }
    s.owner = &ctx;
    s.generation = vm.var_generation;
    return &s;
}

// The fused statement of `f` with its slots, none of them null; null when
// the plain instructions must run.
[[gnu::always_inline]] inline const FusedStatement* statement_of(VmState& vm, ScriptContext& ctx,
                                                                 const Translation& t,
                                                                 const TInsn& f) {
    FusedStatement& s = t.fused[f.x];
    if ((s.owner == &ctx) & (s.generation == vm.var_generation)) [[likely]]
        return &s;
    return refresh_slots(vm, ctx, s, f.op < TOp::kBranch);
}

// An operand that reads in place as an integer (`slot` is the variable's
// when it is one).
template <int Kind>
[[gnu::always_inline]] inline bool int_operand(uint32_t operand, Value* const* slot, int32_t& out) {
    if constexpr (Kind == kOperandInt) {
        out = int32_t(operand);
        return true;
    } else {
        const Value* v = *slot;
        if (!v || v->type != VT_INT) return false;
        out = v->i;
        return true;
    }
}

// The value an assignment replaces through `slot`; false when the plain
// instructions must run (no such element, or a reference, which they
// follow).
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

// The value a fused assignment replaces: one that goes back to the pool as
// a plain cell. A string (whose text is dropped), a reference (which the
// assignment follows) or no value at all takes the plain instructions.
[[gnu::always_inline]] inline bool replaceable(const Value* old) {
    return old && old->type != VT_STRING && old->type != VT_REFERENCE;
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
template <int Op, int AKind, int BKind>
[[gnu::always_inline]] inline bool set_binary(VmState& vm, ScriptContext& ctx,
                                              const Translation& tr, const TInsn& f) {
    ValuePool& pool = vm.pool;
    const int32_t t = pool.free_count();
    if (ctx.sp != ctx.frame_base() || ctx.sp > kValueStackSize - 3 || t - 4 < pool.low_water()) {
        return false;
    }
    const FusedStatement* const c = statement_of(vm, ctx, tr, f);
    if (!c) return false;
    int32_t x, y, r = 0;
    Value* const old = *c->x_slot;
    if (!int_operand<AKind>(c->a, c->a_slot, x) || !int_operand<BKind>(c->b, c->b_slot, y) ||
        !replaceable(old)) {
        return false;
    }
    int_binary(Op, x, y, r);
    int32_t* const free = pool.free_stack();
    Value* const cells = pool.cells();
    const int32_t h1 = free[t - 1], h2 = free[t - 2], h4 = free[t - 4];
    fill(&cells[h4], VT_INT, uint32_t(r));
    free[t - 4] = h2;  // free[t - 3] stays h3
    free[t - 2] = h1;
    free[t - 1] = pool.index_of(old);
    *c->x_slot = &cells[h4];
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
    const FusedStatement* const c = statement_of(vm, ctx, tr, f);
    if (!c) return false;
    int32_t type = VT_INT;
    uint32_t payload = c->a;
    if (c->a_kind == kOperandVar) {
        const Value* v = *c->a_slot;
        if (!v || v->type == VT_REFERENCE || v->type == VT_STRING) return false;
        type = v->type;
        payload = v->u;
    }
    Value* const old = *c->x_slot;
    if (!replaceable(old)) return false;
    int32_t* const free = pool.free_stack();
    Value* const cells = pool.cells();
    const int32_t h1 = free[t - 1], h2 = free[t - 2];
    fill(&cells[h2], type, payload);
    free[t - 2] = h1;
    free[t - 1] = pool.index_of(old);
    *c->x_slot = &cells[h2];
    return true;
}

// label x; a op b; ifgoto / nifgoto: pushes of the label (h1), a (h2), b
// (h3) and the operator's result (h4, the condition); the operator releases
// h2 and h3, the jump the label and the condition. Ends the step. (The
// translator fuses only labels that are not negative, which the jump
// refuses.)
template <int Op, int AKind, int BKind>
[[gnu::always_inline]] inline bool branch(VmState& vm, ScriptContext& ctx, const Translation& tr,
                                          const TInsn& f) {
    ValuePool& pool = vm.pool;
    const int32_t t = pool.free_count();
    if (ctx.sp > kValueStackSize - 3 || t - 4 < pool.low_water()) return false;
    const FusedStatement* const c = statement_of(vm, ctx, tr, f);
    if (!c) return false;
    int32_t x, y, r = 0;
    if (!int_operand<AKind>(c->a, c->a_slot, x) || !int_operand<BKind>(c->b, c->b_slot, y))
        return false;
    int_binary(Op, x, y, r);
    int32_t* const free = pool.free_stack();
    const int32_t h1 = free[t - 1], h2 = free[t - 2], h4 = free[t - 4];
    free[t - 4] = h2;  // free[t - 3] stays h3
    free[t - 2] = h1;
    free[t - 1] = h4;
    ctx.code.pc = (r == 0) == (f.kind == 1) ? int32_t(c->x) : f.next;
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

// The bytes a record without embeds expands to (the translator checked it
// has none): its text, cut at the image's end and at the expansion limit.
inline std::string_view plain_record_text(const uint8_t* data, int32_t size, int32_t record) {
    const int64_t length = int64_t(data[record]) | int64_t(data[record + 1]) << 8;
    const int64_t end = std::min<int64_t>(int64_t(record) + 2 + length, size);
    const int64_t count = std::min<int64_t>(end - (int64_t(record) + 2), kStringExpandLimit);
    return std::string_view(reinterpret_cast<const char*>(data) + record + 2, size_t(count));
}

// The slot of an array element (y unused for a row), or null when the
// indices are out of range: the general code reports those.
inline Value** element(VarBody& body, int32_t x, int32_t y) {
    int64_t index;
    if (body.dim1 > 0) {
        if (x < 0 || x >= body.dim1) return nullptr;
        index = x;
    } else {
        const int64_t width = -int64_t(body.dim1);
        if (x < 0 || x >= width || y < 0 || y >= body.dim2) return nullptr;
        index = int64_t(y) * width + x;
    }
    return size_t(index) < body.slots.size() ? &body.slots[size_t(index)] : nullptr;
}

inline bool int_value(const Value* v, int32_t& out) {
    if (!v || v->type != VT_INT) return false;
    out = v->i;
    return true;
}

// A planned statement (the plain instructions follow `f`); false when they
// must run instead. Everything is read and checked before anything changes.
bool run_planned(VmState& vm, ScriptContext& ctx, const Translation& tr, const TInsn& f) {
    std::unique_ptr<StatementPlan>& held = tr.plans[f.x];
    if (!held) held = std::make_unique<StatementPlan>();
    const StatementPlan* const planned = plan_for(vm, ctx, *held, &f + 1, f.skip);
    if (!planned) return false;
    const StatementPlan& p = *planned;
    ValuePool& pool = vm.pool;
    const int32_t t = pool.free_count();
    if (ctx.sp > kValueStackSize - p.stack_need || t - p.depth < pool.low_water() ||
        (!p.branch && ctx.sp != ctx.frame_base())) {
        return false;
    }
    int32_t r[kPlanRegisters];
    for (int k = 0; k < p.step_count; ++k) {
        const PlanStep& s = p.steps[k];
        switch (s.op) {
            case PlanOp::kConst:
                r[s.dst] = s.value;
                break;
            case PlanOp::kScalar:
                if (!int_value(*s.slot, r[s.dst])) return false;
                break;
            case PlanOp::kElement: {
                Value** slot = element(*s.body, r[s.a], s.b == kNoRegister ? 0 : r[s.b]);
                if (!slot || !int_value(*slot, r[s.dst])) return false;
                break;
            }
            case PlanOp::kBinary:
                switch (s.fused_op) {
#define TARV_PLANNED_OPERATOR(N)                                  \
    case N:                                                       \
        int_binary(kFusedOperators[N], r[s.a], r[s.b], r[s.dst]); \
        break;
                    TARV_PLANNED_OPERATOR(0)
                    TARV_PLANNED_OPERATOR(1)
                    TARV_PLANNED_OPERATOR(2)
                    TARV_PLANNED_OPERATOR(3)
                    TARV_PLANNED_OPERATOR(4)
                    TARV_PLANNED_OPERATOR(5)
                    TARV_PLANNED_OPERATOR(6)
                    TARV_PLANNED_OPERATOR(7)
                    TARV_PLANNED_OPERATOR(8)
                    TARV_PLANNED_OPERATOR(9)
                    TARV_PLANNED_OPERATOR(10)
                    TARV_PLANNED_OPERATOR(11)
                    TARV_PLANNED_OPERATOR(12)
                    TARV_PLANNED_OPERATOR(13)
                    TARV_PLANNED_OPERATOR(14)
                    TARV_PLANNED_OPERATOR(15)
#undef TARV_PLANNED_OPERATOR
                }
                break;
        }
    }
    Value** target = nullptr;
    Value* old = nullptr;
    if (!p.branch) {
        target = p.target_body ? element(*p.target_body, r[p.target_x],
                                         p.target_y == kNoRegister ? 0 : r[p.target_y])
                               : p.target_slot;
        if (!assignable(target, old)) return false;
    }
    int32_t* const free = pool.free_stack();
    int32_t was[kPlanCells];
    for (int j = 0; j < p.depth; ++j) was[j] = free[t - 1 - j];
    for (int j = p.branch ? 0 : 1; j < p.depth; ++j) free[t - 1 - j] = was[p.final_entry[j]];
    if (p.branch) {
        ctx.code.pc = (r[p.value] == 0) == p.jump_when_zero ? p.label : f.next;
        return true;
    }
    Value* const cell = pool.cell(was[p.value_cell]);
    fill(cell, VT_INT, uint32_t(r[p.value]));
    *target = cell;
    release_old(pool, old, t - 1);
    return true;
}

}  // namespace

static_assert(uint8_t(TOp::kBranch) + 4 * kFusedOperatorCount <= 256);

int run_step_translated(VmState& vm, ScriptContext& ctx) {
    const int32_t& quit = *vm.quit_flag;
    if (quit) return ctx.ended;
    const int32_t pc = ctx.code.pc;
    const uint8_t* const data = ctx.code.data;
    if (!data || uint32_t(pc) >= uint32_t(ctx.code.size)) return continue_step_direct(vm, ctx, pc);
    const Translation* t = ctx.code.translation.get();
    if (!t || t->data != data || t->size != ctx.code.size) {
        ctx.code.translation = translate_image(data, ctx.code.size);
        t = ctx.code.translation.get();
    }
    const int32_t first = t->entry[size_t(pc)];
    if (first < 0) return continue_step_direct(vm, ctx, pc);
    const TInsn* const code = t->code.data();
    const TInsn* in = code + first;

    // Each instruction's code ends by going straight to the next one's
    // (threaded dispatch: one indirect jump per instruction, each with its
    // own history). The table is indexed by the instruction's op; the fused
    // variants follow in fused_variant's order. Plain instructions check the
    // quit flag after running; a fused statement runs nothing that could
    // raise it.
#define TARV_KINDS_LABELS(first, N) &&first##N##_0, &&first##N##_1, &&first##N##_2, &&first##N##_3
#define TARV_FUSED_LABELS(first)                                                                  \
    TARV_KINDS_LABELS(first, 0), TARV_KINDS_LABELS(first, 1), TARV_KINDS_LABELS(first, 2),        \
        TARV_KINDS_LABELS(first, 3), TARV_KINDS_LABELS(first, 4), TARV_KINDS_LABELS(first, 5),    \
        TARV_KINDS_LABELS(first, 6), TARV_KINDS_LABELS(first, 7), TARV_KINDS_LABELS(first, 8),    \
        TARV_KINDS_LABELS(first, 9), TARV_KINDS_LABELS(first, 10), TARV_KINDS_LABELS(first, 11),  \
        TARV_KINDS_LABELS(first, 12), TARV_KINDS_LABELS(first, 13), TARV_KINDS_LABELS(first, 14), \
        TARV_KINDS_LABELS(first, 15)
#define TARV_UNKNOWN_4 &&unknown, &&unknown, &&unknown, &&unknown
#define TARV_UNKNOWN_16 TARV_UNKNOWN_4, TARV_UNKNOWN_4, TARV_UNKNOWN_4, TARV_UNKNOWN_4
    static const void* const kHandlers[] = {&&push,
                                            &&push_string,
                                            &&op,
                                            &&command,
                                            &&call,
                                            &&invalid,
                                            &&direct,
                                            &&link,
                                            &&set_val,
                                            &&jmp,
                                            &&planned,
                                            &&planned_jump,
                                            TARV_FUSED_LABELS(set_binary_),
                                            TARV_FUSED_LABELS(branch_),
                                            TARV_UNKNOWN_16,
                                            TARV_UNKNOWN_16,
                                            TARV_UNKNOWN_16,
                                            TARV_UNKNOWN_16,
                                            TARV_UNKNOWN_16,
                                            TARV_UNKNOWN_16,
                                            TARV_UNKNOWN_16,
                                            TARV_UNKNOWN_4};  // 12 + 128 + 116
    static_assert(std::size(kHandlers) == 256);               // every uint8_t op has a handler
#undef TARV_UNKNOWN_16
#undef TARV_UNKNOWN_4
#undef TARV_KINDS_LABELS
#undef TARV_FUSED_LABELS
#define TARV_NEXT() goto* kHandlers[uint8_t(in->op)]
#define TARV_NEXT_PLAIN()           \
    do {                            \
        ++in;                       \
        if (quit) return ctx.ended; \
        TARV_NEXT();                \
    } while (false)

    TARV_NEXT();
push:
    push_cell(vm, ctx, in->kind, in->x, in->at);
    TARV_NEXT_PLAIN();
push_string:
    if (in->kind == 1) {
        push_text(vm, ctx, plain_record_text(data, ctx.code.size, int32_t(in->x)), in->at);
    } else {
        push_text(vm, ctx, expand_pushed_string(vm, ctx, int32_t(in->x), in->at), in->at);
    }
    TARV_NEXT_PLAIN();
op:
    operate(vm, ctx, int(in->x), in->at);
    TARV_NEXT_PLAIN();
command:
    ctx.code.pc = in->next;
    command(vm, ctx, int32_t(in->x));
    return ctx.ended;
call:
    return subroutine_call(vm, ctx, in->at + 1, in->next, int32_t(in->x));
invalid:
    return invalid_opcode(vm, ctx, in->at, in->next, uint8_t(in->x));
direct:
    return continue_step_direct(vm, ctx, in->at);
unknown:  // not made by the translator
    return continue_step_direct(vm, ctx, in->at);
link:
    in = code + in->x;
    TARV_NEXT();  // nothing ran
set_val:
    in += set_value(vm, ctx, *t, *in) ? in->skip + 1 : 1;
    TARV_NEXT();
jmp:
    if (jump(vm, ctx, *in)) return ctx.ended;
    ++in;
    TARV_NEXT();
planned:
    in += run_planned(vm, ctx, *t, *in) ? in->skip + 1 : 1;
    TARV_NEXT();
planned_jump:
    if (run_planned(vm, ctx, *t, *in)) return ctx.ended;
    ++in;
    TARV_NEXT();
#define TARV_FUSED_KINDS(N, K)                                                                     \
    set_binary_##N##_##K                                                                           \
        : in += set_binary<kFusedOperators[N], K / 2, K % 2>(vm, ctx, *t, *in) ? in->skip + 1 : 1; \
    TARV_NEXT();                                                                                   \
    branch_##N##_##K                                                                               \
        : if (branch<kFusedOperators[N], K / 2, K % 2>(vm, ctx, *t, *in)) return ctx.ended;        \
    ++in;                                                                                          \
    TARV_NEXT();
#define TARV_FUSED(N) \
    TARV_FUSED_KINDS(N, 0) TARV_FUSED_KINDS(N, 1) TARV_FUSED_KINDS(N, 2) TARV_FUSED_KINDS(N, 3)
    TARV_FUSED(0)
    TARV_FUSED(1)
    TARV_FUSED(2)
    TARV_FUSED(3)
    TARV_FUSED(4)
    TARV_FUSED(5)
    TARV_FUSED(6)
    TARV_FUSED(7)
    TARV_FUSED(8)
    TARV_FUSED(9)
    TARV_FUSED(10)
    TARV_FUSED(11)
    TARV_FUSED(12)
    TARV_FUSED(13)
    TARV_FUSED(14)
    TARV_FUSED(15)
#undef TARV_FUSED_KINDS
#undef TARV_FUSED
#undef TARV_NEXT_PLAIN
#undef TARV_NEXT
}

}  // namespace tarv
