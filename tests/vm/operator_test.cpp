// Operators: promotions, comparisons, concatenation, label arithmetic,
// assignments, end-of-statement warnings and the error texts.
#include "vm_fixture.h"

namespace tarv::test {
namespace {

class OperatorTest : public VmTest {
  protected:
    // Builds a value with any type and raw payload, for types such as labels and label differences
    // that have no push helper.
    void push_value(int32_t type, uint32_t payload) {
        Value* v = pool_alloc(vm);
        v->type = type;
        v->u = payload;
        push(*ctx, v);
    }
    void push_i(int32_t i) { push_int(vm, *ctx, i); }
    void push_f(float f) { push_real(vm, *ctx, f); }
    void push_s(const char* s) { push_string(vm, *ctx, s); }
    // Applies an operator opcode; returns the pushed result (or null).
    const Value* apply(uint8_t opcode) {
        // The operator index is the opcode minus 0x80, so the k* opcode constants can be passed as
        // they are.
        evaluate_operator(vm, *ctx, opcode - 0x80);
        // If the operator pushed nothing but the stack was not empty, this returns an older value,
        // so callers that expect no result check sp instead.
        return ctx->sp > 0 ? top() : nullptr;
    }
    int32_t int_result(uint8_t opcode) {
        const Value* v = apply(opcode);
        EXPECT_TRUE(v && v->type == VT_INT);
        // -999 lets the test continue after the failed expectation instead of dereferencing null.
        return v ? v->i : -999;
    }
};

TEST_F(OperatorTest, Divisions) {
    push_i(7), push_i(2);
    // / on two integers gives a real: 7/2 is 3.5.
    const Value* q = apply(kDiv);
    EXPECT_EQ(q->type, VT_REAL);
    EXPECT_FLOAT_EQ(q->f, 3.5f);
    push_i(7), push_i(2);
    EXPECT_EQ(int_result(kIntDiv), 3);
    push_i(-7), push_i(2);
    EXPECT_EQ(int_result(kIntDiv), -3);
    push_i(-7), push_i(2);
    EXPECT_EQ(int_result(kMod), -1);
    push_i(INT32_MIN), push_i(-1);
    // INT32_MIN divided by -1 wraps to INT32_MIN and its remainder is 0, both without a fault.
    EXPECT_EQ(int_result(kIntDiv), INT32_MIN);
    push_i(INT32_MIN), push_i(-1);
    EXPECT_EQ(int_result(kMod), 0);
    push_f(7.5f), push_i(2);
    // % on a real works in reals: 7.5 % 2 is 1.5.
    EXPECT_FLOAT_EQ(apply(kMod)->f, 1.5f);
    EXPECT_EQ(box_count(), 0u);
}

TEST_F(OperatorTest, DivisionByZeroStopsWithResultZero) {
    push_i(1), push_i(0);
    // The result 0 is still pushed, so the stack stays balanced while the machine stops.
    EXPECT_EQ(int_result(kDiv), 0);
    EXPECT_EQ(box_title(0), "ゲームシステムの致命的なエラー");
    EXPECT_TRUE(box_text(0).find("場所：０除算エラー(\\) in") == 0);
    EXPECT_TRUE(has_symptom(box_text(0), "除数が０です"));
    EXPECT_TRUE(stopped());
    push_i(1), push_i(0);
    // A remainder by zero is 0 and raises no box.
    EXPECT_EQ(int_result(kMod), 0);  // defined, no fault
}

TEST_F(OperatorTest, Equality) {
    push_i(1), push_f(1.0f);
    EXPECT_EQ(int_result(kEq), 1);
    push_f(0.0f), push_f(-0.0f);
    // Two reals compare by their bits, so 0.0 and -0.0 differ, while an integer and a real compare
    // by value, so 0 equals -0.0.
    EXPECT_EQ(int_result(kEq), 0);  // bit patterns differ
    push_i(0), push_f(-0.0f);
    EXPECT_EQ(int_result(kEq), 1);
    push_s("abc"), push_s("abc");
    EXPECT_EQ(int_result(kEq), 1);
    push_s("abc"), push_i(1);
    // A string against an integer is simply unequal, with no warning.
    EXPECT_EQ(int_result(kEq), 0);
    push_s("abc"), push_i(1);
    EXPECT_EQ(int_result(kNe), 1);
    EXPECT_EQ(box_count(), 0u);
}

TEST_F(OperatorTest, OrderingOfIncomparableValuesWarns) {
    push_s("a"), push_i(1);
    // Ordering a string against an integer warns without stopping; > and < give -1 and >= gives 0,
    // and the message names the types in operand order.
    EXPECT_EQ(int_result(kGt), -1);
    ASSERT_EQ(box_count(), 1u);
    EXPECT_EQ(box_title(0), "ゲームシステムのエラー");
    EXPECT_TRUE(has_symptom(box_text(0), "比較できない「モノ」を比較しました(文字列と整数)"));
    EXPECT_TRUE(box_text(0).find("場所：比較演算エラー in") == 0);
    push_s("a"), push_i(1);
    EXPECT_EQ(int_result(kGe), 0);
    push_s("a"), push_i(1);
    EXPECT_EQ(int_result(kLt), -1);
    EXPECT_TRUE(has_symptom(last_box(), "比較できない「モノ」を比較しました(整数と文字列)"));
    EXPECT_FALSE(stopped());
    push_s("b"), push_s("ab");
    // Strings compare byte by byte, so "b" is greater than "ab".
    EXPECT_EQ(int_result(kGt), 1);
    push_i(2), push_f(2.5f);
    EXPECT_EQ(int_result(kLe), 1);
    push_i(-1), push_i(1);
    EXPECT_EQ(int_result(kLt), 1);
}

TEST_F(OperatorTest, AdditionAndSubtraction) {
    push_s("ab"), push_s("cd");
    EXPECT_EQ(string_text(vm, apply(kAdd)), "abcd");
    push_i(INT32_MAX), push_i(1);
    // Integer addition wraps: INT32_MAX + 1 gives INT32_MIN.
    EXPECT_EQ(int_result(kAdd), INT32_MIN);
    push_i(1), push_f(0.5f);
    EXPECT_FLOAT_EQ(apply(kAdd)->f, 1.5f);
    push_value(VT_LABEL, 100), push_value(VT_LABEL_DIFF, 20);
    const Value* l = apply(kAdd);
    EXPECT_EQ(l->type, VT_LABEL);
    // A label plus a label difference is a label (100 + 20 = 120), and a label minus a label is a
    // difference (100 - 30 = 70).
    EXPECT_EQ(l->i, 120);
    push_value(VT_LABEL, 100), push_value(VT_LABEL, 30);
    const Value* d = apply(kSub);
    EXPECT_EQ(d->type, VT_LABEL_DIFF);
    EXPECT_EQ(d->i, 70);
    EXPECT_EQ(box_count(), 0u);
    const int32_t sp = ctx->sp;
    push_value(VT_LABEL_DIFF, 20), push_value(VT_LABEL, 100);
    evaluate_operator(vm, *ctx, kAdd - 0x80);
    // A difference plus a label is refused: both operands are consumed and no result is pushed, so
    // sp returns to its value before the two pushes.
    EXPECT_EQ(ctx->sp, sp);  // no result
    EXPECT_TRUE(has_symptom(box_text(0), "演算できない型です(ラベル差分とラベルオフセット)"));
    EXPECT_TRUE(box_text(0).find("場所：演算(+)エラー") == 0);
}

TEST_F(OperatorTest, StringPlusIntegerIsATypeError) {
    push_s("a"), push_i(1);
    evaluate_operator(vm, *ctx, kAdd - 0x80);
    EXPECT_EQ(ctx->sp, 0);
    EXPECT_TRUE(has_symptom(box_text(0), "演算できない型です(文字列と整数)"));
}

TEST_F(OperatorTest, ShiftsAndUnaryMinus) {
    push_i(1), push_i(33);
    // A count of 33 shifts by one place, as the expected 2 shows; >> keeps the sign, so -8 gives
    // -4.
    EXPECT_EQ(int_result(kShl), 2);
    push_i(-8), push_i(1);
    EXPECT_EQ(int_result(kShr), -4);
    push_i(INT32_MIN);
    // Negating INT32_MIN wraps back to INT32_MIN.
    EXPECT_EQ(int_result(kNeg), INT32_MIN);
    push_f(2.0f);
    EXPECT_FLOAT_EQ(apply(kNeg)->f, -2.0f);
    push_s("x");
    evaluate_operator(vm, *ctx, kNeg - 0x80);
    EXPECT_TRUE(box_text(0).find("場所：演算(minus)エラー") == 0);
}

TEST_F(OperatorTest, UnknownOperator) {
    // Index 2 (opcode 0x82) names no operator.
    evaluate_operator(vm, *ctx, 2);
    EXPECT_TRUE(has_symptom(box_text(0), "不明な演算子です"));
    EXPECT_TRUE(box_text(0).find("場所：演算エラー") == 0);
}

TEST_P(VmBoth, AssignmentsAndCompoundAssignments) {
    Code c;
    c.var(1).i(5).op(kAssign).op(kEnd);
    c.var(1).i(3).op(kAddAssign).op(kEnd);
    // Variable 1 goes 5, then 8, then 9.
    c.var(1).op(kInc).op(kEnd);
    // Variable 2 has no value, so ++ and += leave it without one and raise no box.
    c.var(2).op(kInc).op(kEnd);             // no value: nothing happens
    c.var(2).i(1).op(kAddAssign).op(kEnd);  // likewise
    c.var(3).i(1).op(kAssign).op(kEnd);
    // The first var(3) is the target; the next two are read as 1 and 1, so the sum assigned is 2.
    c.var(3).var(3).var(3).op(kAdd).op(kAssign).op(kEnd);
    c.cmd(18);
    run(c);
    EXPECT_EQ(box_count(), 0u) << last_box();
    EXPECT_EQ(local_value(1)->i, 9);
    EXPECT_EQ(local_value(2), nullptr);
    EXPECT_EQ(local_value(3)->i, 2);
}

TEST_P(VmBoth, CompoundTypeErrorKeepsTheValue) {
    Code c;
    c.var(1).label(4).op(kAssign).op(kEnd);
    c.var(1).i(1).op(kAddAssign).op(kEnd);
    c.cmd(18);
    run(c);
    // The failed += leaves the label that was there and reports the error under "+=".
    EXPECT_EQ(local_value(1)->type, VT_LABEL);
    EXPECT_TRUE(has_symptom(box_text(0), "演算できない型です"));
    EXPECT_TRUE(box_text(0).find("場所：演算(+=)エラー") == 0);
}

TEST_P(VmBoth, AssignmentToANonVariable) {
    Code c;
    c.i(1).i(2).op(kAssign);
    // Only one step runs, so only the two boxes from this bad assignment appear.
    run(c, 1);
    // The target lookup reports first, then the assignment.
    ASSERT_EQ(box_count(), 2u);
    EXPECT_TRUE(has_symptom(box_text(0), "変数名ではありません"));
    EXPECT_TRUE(has_symptom(box_text(1), "代入先が変数になっていません"));
    EXPECT_TRUE(box_text(1).find("場所：代入エラー") == 0);
}

TEST_P(VmBoth, EndOfStatementWarnings) {
    Code c;
    c.i(1).op(kEnd);
    c.i(1).i(2).op(kEnd);
    c.cmd(18);
    run(c);
    ASSERT_EQ(box_count(), 2u);
    // One value left at the end of a statement warns that a result went unassigned, and two or
    // more give the other warning.
    EXPECT_TRUE(has_symptom(box_text(0), "帰り値を代入していません"));
    EXPECT_TRUE(box_text(0).find("場所：警告") == 0);
    EXPECT_TRUE(has_symptom(box_text(1), "文中でパラメータがスタック中に２個以上残りました"));
    EXPECT_EQ(ctx->sp, 0);
    EXPECT_FALSE(stopped());
    // Both warnings clear the stack and release the values, so no cell stays live.
    EXPECT_EQ(vm.pool.live(), 0);
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

// Integers take the interpreter's fast paths, reals the general code; both
// must hand out and take back pool cells in the same order.
std::vector<int32_t> cell_order_after(bool reals) {
    // Builds the same program with integer or real literals, so that the integer fast paths and
    // the general code can be compared.
    FakeVm fake;
    VmState& vm = fake.vm;
    FakeHost& host = fake.host;
    ScriptContext& ctx = *create_context(vm, 0);
    Code c;
    auto num = [&](int k) -> Code& { return reals ? c.r(float(k)) : c.i(k); };
    c.var(1);
    num(1).op(kAssign).op(kEnd);
    c.var(2).var(1);
    num(2).op(kAdd).op(kAssign).op(kEnd);
    c.var(1).op(kInc).op(kEnd);
    c.label(0);
    num(3);
    // 3 < 4 holds, so the branch back to label 0 is taken and every step ends at pc 0.
    num(4).op(kLt).cmd(3);  // nifgoto, taken
    ctx.code.owned = c.bytes;
    // The data pointer and size are set after the bytes are copied, so they describe the context's
    // own vector.
    ctx.code.data = ctx.code.owned.data();
    ctx.code.size = c.here();
    ctx.ended = false;
    for (int k = 0; k < 3; ++k) run_step(vm, ctx);
    EXPECT_EQ(ctx.code.pc, 0);
    EXPECT_EQ(host.boxes.size(), 0u);
    std::vector<int32_t> order{vm.pool.used_count(), vm.pool.live()};
    // The indexes of the next six allocations show the free list's order, which has to match on
    // both paths.
    for (int k = 0; k < 6; ++k) order.push_back(vm.pool.index_of(vm.pool.alloc()));
    return order;
}

TEST(CellOrder, FastPathsMatchTheGeneralCode) {
    const std::vector<int32_t> ints = cell_order_after(false);
    EXPECT_EQ(ints, cell_order_after(true));
    // Results are taken before operands are released, so the comparison
    // touches a sixth cell.
    EXPECT_EQ(ints[0], 6);
    EXPECT_EQ(ints[1], 2);  // the two variables' values
}

}  // namespace
}  // namespace tarv::test
