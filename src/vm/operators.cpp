// Operators 0x80..0xBF. Two-operand operators pop the right operand first;
// operands are popped as ngetvar pops them (variables read, one reference
// followed). Results are new cells; both operands are released afterwards.
#include <cmath>
#include <cstring>
#include <new>

#include "common/sjis.h"
#include "vm/args.h"
#include "vm/interpreter.h"
#include "vm/message_format.h"
#include "vm/opcode_info.h"
#include "vm/stack_args.h"
#include "vm/value.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace tarv {
namespace {

// Read in place of an empty stack entry, so an operand pointer is never null; its type is VT_NONE.
const Value kNone{VT_NONE, {0}};

// Strings longer than this are refused as if they could not be allocated.
constexpr uint64_t kMaxStringSize = uint64_t(256) << 20;

enum class ArithOp { add, sub, mul, rem, shl, shr, land, lor, band, bor, bxor };

// owned is what the caller must hand to pool_release; v is what is read, and it is never null.
struct Operand {
    Value* owned = nullptr;  // null for an empty entry (read as untyped)
    const Value* v = &kNone;
};

// Pops one operand; false when the pop failed with a fatal report.
bool pop_operand(VmState& vm, ScriptContext& ctx, Operand& out) {
    // Ownership of the popped cell passes to the caller through out.owned.
    Value* v = nullptr;
    // Fast path: a plain value on the stack needs no lookup.
    if (ctx.sp > 0 && ctx.stack[size_t(ctx.sp - 1)] &&
        ctx.stack[size_t(ctx.sp - 1)]->type != VT_VARIABLE) {
        // Takes the top cell and clears its stack slot, so the stack no longer refers to it.
        v = ctx.stack[size_t(--ctx.sp)];
        ctx.stack[size_t(ctx.sp)] = nullptr;
    } else {
        // Variable entries and empty entries go through ngetvar_checked instead.
        bool failed = false;
        v = ngetvar_checked(vm, ctx, true, failed);
        if (failed) return false;
    }
    out.owned = v;
    out.v = v ? v : &kNone;
    return true;
}

bool is_number(int32_t t) {
    return t == VT_INT || t == VT_REAL;
}
// An int converts to float, so values above 2^24 may round: 16777217 becomes 16777216.
float as_float(const Value* v) {
    return v->type == VT_INT ? float(v->i) : v->f;
}

std::string_view text_of(VmState& vm, const Value* v) {
    return string_text(vm, v);
}

// Gives the place label used in type-error reports for each arithmetic operator.
const char* place_of(ArithOp op) {
    switch (op) {
        case ArithOp::add:
            return "演算(+)エラー";
        case ArithOp::sub:
            return "演算(-)エラー";
        case ArithOp::mul:
            return "演算(*)エラー";
        case ArithOp::rem:
            return "演算(%)エラー";
        case ArithOp::shl:
            return "演算(<<)エラー";
        case ArithOp::shr:
            return "演算(>>)エラー";
        case ArithOp::land:
            return "演算(&&)エラー";
        case ArithOp::lor:
            return "演算(||)エラー";
        case ArithOp::band:
            return "演算(&)エラー";
        case ArithOp::bor:
            return "演算(|)エラー";
        case ArithOp::bxor:
            return "演算(^)エラー";
    }
    return "";
}

// ok also covers a result whose cell could not be made, and the rem-by-zero result. type_error
// leaves the report to the caller, while failed means arith has already reported.
enum class Outcome { ok, type_error, failed };

// left op right into a new cell (`out`, null when the pool is exhausted).
// A type error makes no cell; `failed` means a fatal report was made here.
Outcome arith(VmState& vm, ScriptContext& ctx, ArithOp op, const Value* a, const Value* b,
              Value*& out) {
    out = nullptr;
    const int32_t ta = a->type, tb = b->type;
    const bool ints = ta == VT_INT && tb == VT_INT;
    auto make_i = [&](int32_t r) {
        out = make_int(vm, r);
        return Outcome::ok;
    };
    auto make_f = [&](float r) {
        out = make_real(vm, r);
        return Outcome::ok;
    };
    // Integer add, sub, mul and the bit operations work on unsigned copies, so overflow wraps:
    // INT_MAX + 1 gives INT_MIN.
    const uint32_t ua = uint32_t(a->i), ub = uint32_t(b->i);
    switch (op) {
        case ArithOp::add:
            if (ints) return make_i(int32_t(ua + ub));
            // One real operand makes the result real: 1 + 2.5 gives 3.5.
            if (is_number(ta) && is_number(tb)) return make_f(as_float(a) + as_float(b));
            // A label plus a label difference gives a label; sub below makes a difference from two
            // labels.
            if (ta == VT_LABEL && tb == VT_LABEL_DIFF) {
                out = pool_alloc(vm);
                if (out) out->type = VT_LABEL, out->i = int32_t(ua + ub);
                return Outcome::ok;
            }
            if (ta == VT_STRING && tb == VT_STRING) {
                const std::string_view l = text_of(vm, a), r = text_of(vm, b);
                // Counts both texts plus one terminating byte, so "ab" + "cde" gives 6.
                const uint64_t size = uint64_t(l.size()) + r.size() + 1;
                if (size > 0xFFFFFFFFull) {
                    script_fatal(vm, ctx,
                                 sjis_format("長すぎる文字列です(長さ：%u)", unsigned(size)),
                                 sjis("演算(+)エラー"));
                    return Outcome::failed;
                }
                std::string joined;
                try {
                    // Sizes over kMaxStringSize take the same path as a failed allocation.
                    if (size > kMaxStringSize) throw std::bad_alloc();
                    joined.reserve(size);
                    joined.append(l);
                    joined.append(r);
                } catch (const std::bad_alloc&) {
                    script_fatal(vm, ctx,
                                 sjis_format("文字列が確保できません(長さ：%d)", int32_t(size)),
                                 sjis("演算(+)エラー"));
                    return Outcome::failed;
                }
                // When the pool has no cell, out stays null and the outcome is still ok, and the
                // joined text is dropped.
                out = pool_alloc(vm);
                if (out) {
                    out->type = VT_STRING;
                    out->u = 0;
                    vm.pool.text(out) = std::move(joined);
                }
                return Outcome::ok;
            }
            return Outcome::type_error;
        case ArithOp::sub:
            if (ints) return make_i(int32_t(ua - ub));
            if (is_number(ta) && is_number(tb)) return make_f(as_float(a) - as_float(b));
            if (ta == VT_LABEL && tb == VT_LABEL) {
                out = pool_alloc(vm);
                if (out) out->type = VT_LABEL_DIFF, out->i = int32_t(ua - ub);
                return Outcome::ok;
            }
            return Outcome::type_error;
        case ArithOp::mul:
            if (ints) return make_i(int32_t(ua * ub));
            if (is_number(ta) && is_number(tb)) return make_f(as_float(a) * as_float(b));
            return Outcome::type_error;
        case ArithOp::rem:
            if (ints) {
                // Division by zero is reported, but the outcome is still ok with 0, so 0 is
                // pushed.
                if (b->i == 0) {
                    script_fatal(vm, ctx, sjis("除数が０です"), sjis("０除算エラー(%)"));
                    return make_i(0);
                }
                if (b->i == -1) return make_i(0);  // also INT_MIN % -1
                return make_i(a->i % b->i);
            }
            if (is_number(ta) && is_number(tb)) return make_f(std::fmod(as_float(a), as_float(b)));
            return Outcome::type_error;
        default:
            break;
    }
    // Shifts, logic and bitwise operators accept only two integers; anything else is a type error.
    if (!ints) return Outcome::type_error;
    switch (op) {
        case ArithOp::shl:
            // The shift count is masked to 0..31, so 1 << 33 gives 2.
            return make_i(int32_t(ua << (ub & 31)));
        case ArithOp::shr:
            return make_i(a->i >> (ub & 31));
        case ArithOp::land:
            // Both results are 0 or 1, and both operands were already evaluated before the
            // operator runs.
            return make_i(a->i != 0 && b->i != 0);
        case ArithOp::lor:
            return make_i(a->i != 0 || b->i != 0);
        case ArithOp::band:
            return make_i(int32_t(ua & ub));
        case ArithOp::bor:
            return make_i(int32_t(ua | ub));
        case ArithOp::bxor:
            return make_i(int32_t(ua ^ ub));
        default:
            return Outcome::type_error;
    }
}

bool equal(VmState& vm, const Value* a, const Value* b) {
    // Strings compare by their text, not by their cells.
    if (a->type == VT_STRING && b->type == VT_STRING) return text_of(vm, a) == text_of(vm, b);
    if (a->type == b->type) {
        if (a->type == VT_REFERENCE) return vm.pool.ref(a) == vm.pool.ref(b);
        // Any other same-type pair compares the raw payload bits.
        return a->u == b->u;
    }
    // Int against real compares as floats, so 1 == 1.0 gives 1. Any other mix, such as a string
    // against an int, is unequal.
    if (is_number(a->type) && is_number(b->type)) return as_float(a) == as_float(b);
    return false;
}

// 1 when x > y, 0 when not, -1 (with a warning) when they cannot be compared.
int32_t greater(VmState& vm, ScriptContext& ctx, const Value* x, const Value* y) {
    if (x->type == VT_INT && y->type == VT_INT) return x->i > y->i;
    // Mixed numbers compare as floats.
    if (is_number(x->type) && is_number(y->type)) return as_float(x) > as_float(y);
    if (x->type == VT_STRING && y->type == VT_STRING) {
        const std::string_view l = text_of(vm, x), r = text_of(vm, y);
        return std::memcmp(l.data(), r.data(), std::min(l.size(), r.size()) + 1) > 0;
    }
    script_error(vm, ctx,
                 sjis_format("比較できない「モノ」を比較しました(%sと%s)",
                             value_type_name(x->type).c_str(), value_type_name(y->type).c_str()),
                 sjis("比較演算エラー"));
    return -1;
}

void binary(VmState& vm, ScriptContext& ctx, int op) {
    Operand right, left;
    // The right operand is popped first because it sits on top.
    if (!pop_operand(vm, ctx, right)) return;
    if (!pop_operand(vm, ctx, left)) {
        pool_release(vm, right.owned);
        return;
    }
    const Value* a = left.v;
    const Value* b = right.v;
    Value* result = nullptr;
    bool push_result = true;
    switch (op) {
        case kOpEq:
            result = make_int(vm, equal(vm, a, b));
            break;
        case kOpNe:
            result = make_int(vm, !equal(vm, a, b));
            break;
        case kOpGe:
            // ge is "not b > a" and le is "not a > b". For an incomparable pair greater gives -1,
            // which is not 0, so both give 0; gt and lt push greater's value as it is.
            result = make_int(vm, greater(vm, ctx, b, a) == 0);
            break;
        case kOpLe:
            result = make_int(vm, greater(vm, ctx, a, b) == 0);
            break;
        case kOpGt:
            result = make_int(vm, greater(vm, ctx, a, b));
            break;
        case kOpLt:
            result = make_int(vm, greater(vm, ctx, b, a));
            break;
        default: {
            ArithOp aop = ArithOp::add;
            switch (op) {
                case kOpShl:
                    aop = ArithOp::shl;
                    break;
                case kOpShr:
                    aop = ArithOp::shr;
                    break;
                case kOpLogicalAnd:
                    aop = ArithOp::land;
                    break;
                case kOpLogicalOr:
                    aop = ArithOp::lor;
                    break;
                case kOpAdd:
                    aop = ArithOp::add;
                    break;
                case kOpSub:
                    aop = ArithOp::sub;
                    break;
                case kOpMul:
                    aop = ArithOp::mul;
                    break;
                case kOpMod:
                    aop = ArithOp::rem;
                    break;
                case kOpAnd:
                    aop = ArithOp::band;
                    break;
                case kOpOr:
                    aop = ArithOp::bor;
                    break;
                case kOpXor:
                    aop = ArithOp::bxor;
                    break;
            }
            // Type errors are reported here with the operator's place label. Neither a type error
            // nor a failure pushes anything.
            const Outcome o = arith(vm, ctx, aop, a, b, result);
            if (o == Outcome::type_error) {
                script_fatal(
                    vm, ctx,
                    sjis_format("演算できない型です(%sと%s)", value_type_name(a->type).c_str(),
                                value_type_name(b->type).c_str()),
                    sjis(place_of(aop)));
            }
            push_result = o == Outcome::ok;
        }
    }
    // The operands are released only after the result is built, since string results are copied
    // from their text.
    if (push_result) push(ctx, result);
    pool_release(vm, left.owned);
    pool_release(vm, right.owned);
}

// The / operator reads both sides as reals, right first, so 7 / 2 gives 3.5.
void real_division(VmState& vm, ScriptContext& ctx) {
    const float right = ngetreal(vm, ctx);
    const float left = ngetreal(vm, ctx);
    // Division by zero is reported and pushes the integer 0.
    if (right == 0.0f) {
        script_fatal(vm, ctx, sjis("除数が０です"), sjis("０除算エラー(\\)"));
        push_int(vm, ctx, 0);
        return;
    }
    push_real(vm, ctx, left / right);
}

void integer_division(VmState& vm, ScriptContext& ctx) {
    const int32_t right = ngetint(vm, ctx);
    const int32_t left = ngetint(vm, ctx);
    if (right == 0) {
        script_fatal(vm, ctx, sjis("除数が０です"), sjis("０除算エラー(\\)"));
        push_int(vm, ctx, 0);
        return;
    }
    // INT_MIN / -1 wraps to INT_MIN.
    push_int(vm, ctx, right == -1 ? int32_t(0u - uint32_t(left)) : left / right);
}

// Negating in unsigned keeps INT_MIN as INT_MIN. Any type other than int or real is reported, and
// nothing is pushed.
void negate(VmState& vm, ScriptContext& ctx) {
    Operand x;
    if (!pop_operand(vm, ctx, x)) return;
    if (x.v->type == VT_INT) {
        push_int(vm, ctx, int32_t(0u - uint32_t(x.v->i)));
    } else if (x.v->type == VT_REAL) {
        push_real(vm, ctx, -x.v->f);
    } else {
        script_fatal(vm, ctx, sjis("演算できない型です"), sjis("演算(minus)エラー"));
    }
    pool_release(vm, x.owned);
}

void assign(VmState& vm, ScriptContext& ctx) {
    bool failed = false;
    // The value is on top, so it is popped before assign_slot resolves the target below it.
    Value* value = ngetvar_checked(vm, ctx, true, failed);
    SlotLoc slot = assign_slot(vm, ctx);
    if (!slot) {
        pool_release(vm, value);
        script_fatal(vm, ctx, sjis("代入先が変数になっていません"), sjis("代入エラー"));
        return;
    }
    // The slot's previous value is released, and the slot then takes ownership of the popped
    // value.
    pool_release(vm, *slot.slot);
    *slot.slot = value;
}

// +=, -= (with a popped value) and ++, -- (with the integer 1).
void compound(VmState& vm, ScriptContext& ctx, bool subtract, bool step, const char* place) {
    // For += and -= the right-hand value is popped before the target slot, as in assign.
    Value* value = nullptr;
    if (!step) {
        bool failed = false;
        value = ngetvar_checked(vm, ctx, true, failed);
    }
    SlotLoc slot = assign_slot(vm, ctx);
    // With no target, or an empty one, nothing happens and no error is reported.
    if (!slot || !*slot.slot) {
        pool_release(vm, value);
        return;
    }
    Value one{VT_INT, {1}};
    // ++ and -- use a local integer 1, so nothing is popped. With x = 5, ++ gives 6, and s += "a"
    // appends because add joins strings.
    const Value* operand = step ? &one : value ? value : &kNone;
    Value* result = nullptr;
    const Outcome o =
        arith(vm, ctx, subtract ? ArithOp::sub : ArithOp::add, *slot.slot, operand, result);
    // Only an ok result replaces the slot; after a failure or a type error the old value stays.
    if (o == Outcome::ok) {
        // The addition may have moved nothing: slots are stable while it runs.
        pool_release(vm, *slot.slot);
        *slot.slot = result;
    } else if (o == Outcome::type_error) {
        script_fatal(vm, ctx, sjis("演算できない型です"), sjis(place));
    }
    // value is null for ++ and --.
    pool_release(vm, value);
}

void end_of_statement(VmState& vm, ScriptContext& ctx) {
    // Values left above the current frame base were pushed during this statement and never
    // consumed.
    const int32_t k = ctx.sp - ctx.frame_base();
    // One leftover value and two or more get different warnings; in both cases they are then
    // discarded.
    if (k > 1) {
        script_error(vm, ctx, sjis("文中でパラメータがスタック中に２個以上残りました"),
                     sjis("警告"));
    } else if (k == 1) {
        script_error(vm, ctx, sjis("帰り値を代入していません"), sjis("警告"));
    }
    for (int32_t n = 0; n < k; ++n) {
        Value* v = nullptr;
        // Stops at the first pop that fails.
        if (!pop_raw(ctx, v)) break;
        pool_release(vm, v);
    }
}

}  // namespace

// op is the opcode byte minus 0x80.
void evaluate_operator(VmState& vm, ScriptContext& ctx, int op) {
    switch (op) {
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
        case kOpMod:
        case kOpGt:
        case kOpLt:
        case kOpAnd:
        case kOpOr:
        case kOpXor:
            binary(vm, ctx, op);
            return;
        case kOpDiv:
            real_division(vm, ctx);
            return;
        // These numbers do nothing when run.
        case kOpNop93:
        case kOpNop94:
        case kOpNop96:
            return;
        case kOpEndStatement:
            end_of_statement(vm, ctx);
            return;
        case kOpSet:
            assign(vm, ctx);
            return;
        case kOpNeg:
            negate(vm, ctx);
            return;
        case kOpAddSet:
            compound(vm, ctx, false, false, "演算(+=)エラー");
            return;
        case kOpSubSet:
            compound(vm, ctx, true, false, "演算(-=)エラー");
            return;
        case kOpInc:
            compound(vm, ctx, false, true, "演算(++)エラー");
            return;
        case kOpDec:
            compound(vm, ctx, true, true, "演算(--)エラー");
            return;
        case kOpIntDiv:
            integer_division(vm, ctx);
            return;
        // Operator numbers with no case here, such as 0x02 or anything from 0x1E up, are reported.
        default:
            script_fatal(vm, ctx, sjis("不明な演算子です"), sjis("演算エラー"));
            return;
    }
}

}  // namespace tarv
