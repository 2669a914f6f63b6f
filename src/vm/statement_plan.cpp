// Making a statement's plan: the plain instructions are followed on symbolic
// values and cells, step by step as the general operator, assignment and
// jump code takes and gives back cells on its common path (an operand that
// names a variable gives its cell back and takes one for the copy of the
// value; an index is read that way and its copy given back; a result is
// taken before the operands are given back). Anything off that path (a
// label or a string where a number is needed, an array used as an index, a
// variable that has no body yet) leaves the statement to the plain
// instructions.
#include "vm/statement_plan.h"

#include "vm/command_set.h"
#include "vm/context.h"
#include "vm/var_store.h"
#include "vm/vm_state.h"

namespace tarv {
namespace {

constexpr int kOld = -1;  // the assigned variable's old value

// A stack of at most N items kept in place: plans are made again whenever
// the variables change shape, so making one allocates nothing.
template <typename T, int N>
class SmallStack {
  public:
    bool empty() const { return n_ == 0; }
    int size() const { return n_; }
    T& back() { return items_[n_ - 1]; }
    T& front() { return items_[0]; }
    T& operator[](int k) { return items_[k]; }
    void pop_back() { --n_; }
    void clear() { n_ = 0; }
    // False when full.
    bool push_back(const T& item) {
        if (n_ == N) return false;
        items_[n_++] = item;
        return true;
    }

  private:
    T items_[N];
    int n_ = 0;
};

class Planner {
  public:
    Planner(VmState& vm, ScriptContext& ctx, StatementPlan& plan)
        : vm_(vm), ctx_(ctx), plan_(plan) {
        for (int k = kPlanCells - 1; k >= 0; --k) free_.push_back(k);  // entry 0 on top
        lowest_ = kPlanCells;
    }

    bool run(const TInsn* plain, int count) {
        if (count < 3 || count > kPlanInstructions) return false;
        for (int k = 0; k < count; ++k) {
            if (!step(plain[k], k == 0, k == count - 1)) return false;
        }
        if (!done_ || overflow_ || !stack_.empty() || free_.size() != kPlanCells) return false;
        plan_.depth = uint8_t(kPlanCells - lowest_);
        for (int j = 0; j < plan_.depth; ++j) {
            const int entry = free_[kPlanCells - 1 - j];
            if (entry == kOld && (j != 0 || plan_.branch)) return false;
            plan_.final_entry[j] = uint8_t(entry == kOld ? 0 : entry);
        }
        return plan_.branch || free_.back() == kOld;
    }

  private:
    enum class Kind { kConst, kVar, kValue, kLabel };
    struct Entry {
        Kind kind;
        int32_t n;  // the constant, the variable id or the label
        int cell;
        uint8_t reg;
    };

    bool step(const TInsn& in, bool first, bool last) {
        if (done_) return false;
        switch (in.op) {
            case TOp::kPush:
                if (in.kind == VT_INT) return push(Kind::kConst, int32_t(in.x));
                if (in.kind == VT_VARIABLE) return push(Kind::kVar, int32_t(in.x));
                if (in.kind == VT_LABEL && first) {
                    plan_.branch = true;
                    return push(Kind::kLabel, int32_t(in.x));
                }
                return false;
            case TOp::kOperator:
                if (in.x == kOpSet) return !plan_.branch && assign();
                if (in.x == kOpEndStatement) {
                    done_ = last && !plan_.branch && assigned_ && stack_.empty();
                    return done_;
                }
                for (int k = 0; k < kFusedOperatorCount; ++k) {
                    if (in.x == kFusedOperators[k]) return binary(uint8_t(k));
                }
                return false;
            case TOp::kCommand:
                if (!last || !plan_.branch) return false;
                if (in.x == uint32_t(command_id::kIfGoto)) return conditional_jump(true);
                if (in.x == uint32_t(command_id::kNifGoto)) return conditional_jump(false);
                return false;
            default:
                return false;
        }
    }

    // --- cells --------------------------------------------------------------

    bool take(int& cell) {
        if (free_.empty()) return false;
        cell = free_.back();
        free_.pop_back();
        if (free_.size() < lowest_) lowest_ = free_.size();
        return true;
    }
    // Cells come back at most once each, and the old value once: never
    // more than the stack had to begin with, plus one.
    void give(int cell) { overflow_ = !free_.push_back(cell) || overflow_; }

    // --- values -------------------------------------------------------------

    bool new_register(uint8_t& reg) {
        if (registers_ >= kPlanRegisters) return false;
        reg = uint8_t(registers_++);
        return true;
    }
    bool emit(const PlanStep& s) {
        if (plan_.step_count >= kPlanInstructions) return false;
        plan_.steps[plan_.step_count++] = s;
        return true;
    }

    bool push(Kind kind, int32_t n) {
        Entry e{kind, n, 0, kNoRegister};
        if (!take(e.cell)) return false;
        if (kind == Kind::kConst) {
            if (!new_register(e.reg) || !emit({.op = PlanOp::kConst, .dst = e.reg, .value = n}))
                return false;
        }
        if (!stack_.push_back(e)) return false;
        if (stack_.size() > plan_.stack_need) plan_.stack_need = uint8_t(stack_.size());
        return true;
    }

    bool pop(Entry& e) {
        if (stack_.empty()) return false;
        e = stack_.back();
        stack_.pop_back();
        return true;
    }

    VarBody* body_of(int32_t id) {
        VarBody* body = ctx_.locals.find(id);
        return body ? body : vm_.global_store.find(id);
    }

    // A popped operand as the general code reads it: a variable's cell goes
    // back and a cell is taken for the copy of its value (an array element
    // after its indices). Leaves the value's register and cell in `e`.
    bool operand(Entry& e) {
        if (!pop(e) || e.kind == Kind::kLabel) return false;
        if (e.kind != Kind::kVar) return true;
        give(e.cell);
        VarBody* body = body_of(e.n);
        if (!body || !new_register(e.reg)) return false;
        PlanStep s{.dst = e.reg};
        if (body->dim1 == 0) {
            s.op = PlanOp::kScalar;
            s.slot = &body->slots[0];
        } else {
            s.op = PlanOp::kElement;
            s.body = body;
            s.b = kNoRegister;
            if (!index(s.a) || (body->dim1 < 0 && !index(s.b))) return false;
        }
        e.kind = Kind::kValue;
        return emit(s) && take(e.cell);
    }

    // A popped index as the integer getter reads it: the operand (an element
    // pops its own indices first), whose cell then goes back.
    bool index(uint8_t& reg) {
        Entry e;
        if (!operand(e)) return false;
        give(e.cell);
        reg = e.reg;
        return true;
    }

    bool binary(uint8_t fused_op) {
        Entry right, left;
        if (!operand(right) || !operand(left)) return false;
        Entry result{Kind::kValue, 0, 0, kNoRegister};
        if (!take(result.cell) || !new_register(result.reg)) return false;
        if (!emit({.op = PlanOp::kBinary,
                   .dst = result.reg,
                   .a = left.reg,
                   .b = right.reg,
                   .fused_op = fused_op})) {
            return false;
        }
        if (!stack_.push_back(result)) return false;
        give(left.cell);
        give(right.cell);
        return true;
    }

    // The value is read, then the target variable is popped (its cell goes
    // back) with its indices, and last the old value goes back.
    bool assign() {
        Entry value, target;
        if (assigned_ || !operand(value) || !pop(target) || target.kind != Kind::kVar) {
            return false;
        }
        give(target.cell);
        VarBody* body = VarStore::valid_id(target.n) ? body_of(target.n) : nullptr;
        if (!body) return false;  // the plain instructions create it
        if (body->dim1 == 0) {
            plan_.target_slot = &body->slots[0];
        } else {
            plan_.target_body = body;
            if (!index(plan_.target_x) || (body->dim1 < 0 && !index(plan_.target_y))) {
                return false;
            }
        }
        give(kOld);
        plan_.value = value.reg;
        plan_.value_cell = uint8_t(value.cell);
        assigned_ = true;
        return true;
    }

    // ifgoto / nifgoto on its common path: the condition read in place, then
    // the label's cell and the condition's go back.
    bool conditional_jump(bool when_zero) {
        if (stack_.size() != 2) return false;
        Entry condition = stack_.back();
        if (condition.kind == Kind::kVar) {
            VarBody* body = body_of(condition.n);
            if (!body || body->dim1 != 0 || !new_register(condition.reg) ||
                !emit({.op = PlanOp::kScalar, .dst = condition.reg, .slot = &body->slots[0]})) {
                return false;
            }
        } else if (condition.kind == Kind::kLabel) {
            return false;
        }
        const Entry label = stack_.front();
        if (label.kind != Kind::kLabel || label.n < 0) return false;
        stack_.clear();
        give(label.cell);
        give(condition.cell);
        plan_.label = label.n;
        plan_.jump_when_zero = when_zero;
        plan_.value = condition.reg;
        done_ = true;
        return true;
    }

    VmState& vm_;
    ScriptContext& ctx_;
    StatementPlan& plan_;
    // The symbolic free stack: entry j, counted from the top, is the cell at t - 1 - j.
    SmallStack<int, kPlanCells + 1> free_;
    int lowest_;
    SmallStack<Entry, kPlanInstructions> stack_;
    int registers_ = 0;
    bool assigned_ = false;
    bool done_ = false;
    bool overflow_ = false;
};

}  // namespace

StatementPlan* plan_for(VmState& vm, ScriptContext& ctx, StatementPlan& plan, const TInsn* plain,
                        int count) {
    if (plan.owner != &ctx || plan.generation != vm.var_generation) {
        if (plan.cooldown > 0) {
            --plan.cooldown;
            return nullptr;
        }
        const uint8_t wasted = plan.runs < 8 ? uint8_t(plan.wasted + 1) : 0;
        make_plan(vm, ctx, plain, count, plan);
        plan.wasted = wasted;
        if (wasted >= 4) {
            plan.wasted = 0;
            plan.cooldown = 255;
        }
    }
    ++plan.runs;
    return plan.ok ? &plan : nullptr;
}

void make_plan(VmState& vm, ScriptContext& ctx, const TInsn* plain, int count,
               StatementPlan& plan) {
    plan = StatementPlan{};
    plan.owner = &ctx;
    plan.generation = vm.var_generation;
    plan.ok = Planner(vm, ctx, plan).run(plain, count);
}

}  // namespace tarv
