// The value pool's free list, variable stores, array bounds, re-dimensioning
// and printing values.
#include "vm/var_store.h"
#include "vm/variables.h"
#include "vm_fixture.h"

namespace tarv::test {
namespace {

TEST(ValuePool, HandsOutInOrderAndReusesLastReleased) {
    ValuePool pool;
    // A fresh pool hands out cells 0, 1, 2 and so on in index order.
    ASSERT_TRUE(pool.build(16));
    std::vector<Value*> cells;
    for (int k = 0; k < 8; ++k) {
        cells.push_back(pool.alloc());
        cells.back()->type = VT_INT;
        EXPECT_EQ(pool.index_of(cells.back()), k);
    }
    pool.release(cells[5]);
    EXPECT_EQ(pool.index_of(pool.alloc()), 5);
    pool.release(cells[2]);
    pool.release(cells[6]);
    // The free list is last in, first out: releasing 2 and then 6 hands out 6 first.
    EXPECT_EQ(pool.index_of(pool.alloc()), 6);
    EXPECT_EQ(pool.index_of(pool.alloc()), 2);
    Value* fresh = pool.alloc();
    // Once the free list is empty, the next cell is the first index never handed out, 8.
    EXPECT_EQ(pool.index_of(fresh), 8);
    fresh->type = VT_INT;
    // Released cells have been handed out: they still count as used.
    pool.release(cells[0]);
    // used_count is the number of distinct cells ever handed out, so a release does not lower it.
    EXPECT_EQ(pool.used_count(), 9);
    // Replayed allocations add only what goes below the low-water mark.
    pool.give_back(-1);
    pool.give_back(1);
    EXPECT_EQ(pool.used_count(), 9);
    pool.give_back(-2);
    pool.give_back(2);
    // After cell 0 is released one free cell is left, so a replayed dip of one stays within it,
    // while a dip of two needs one cell beyond, which raises the count to 10.
    EXPECT_EQ(pool.used_count(), 10);
    // A rebuild keeps the live cells, and only they count as used.
    ASSERT_TRUE(pool.rebuild_keeping(32, [](const Value*, Value*) {}));
    EXPECT_EQ(pool.used_count(), pool.live());
    // Of the nine cells handed out, cell 0 was released, so eight are live and used_count is reset
    // to eight.
    EXPECT_EQ(pool.used_count(), 8);
    pool.alloc()->type = VT_INT;
    EXPECT_EQ(pool.used_count(), 9);
}

TEST(ValuePool, ExhaustionLeavesEmptyEntriesThatReadAsUntyped) {
    FakeVm fake;
    VmState& vm = fake.vm;
    FakeHost& host = fake.host;
    ASSERT_TRUE(vm.pool.build(1));
    ScriptContext& ctx = *create_context(vm, 0);
    push_int(vm, ctx, 1);
    // The one cell is taken, so this push warns and still places a null entry, which is why sp is
    // 2.
    push_int(vm, ctx, 2);  // no cell left
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].title_utf8, "システムの警告");
    EXPECT_EQ(host.boxes[0].text_utf8, "変数使用数が最大値を超えました");
    EXPECT_EQ(ctx.sp, 2);
    EXPECT_EQ(ctx.stack[1], nullptr);
    // The null entry reads as a missing parameter: the result is 0 and an error box is added.
    EXPECT_EQ(ngetint(vm, ctx), 0);
    EXPECT_TRUE(host.boxes.back().text_utf8.find("症状：パラメータがありません") !=
                std::string::npos);
}

TEST_P(VmBoth, PoolRebuildKeepsLiveValues) {
    // A string in a global variable and an integer on the stack survive a
    // rebuild to a larger pool; their cells move with the array.
    Code c;
    const int32_t rec = c.record("kept");
    const int32_t start = c.here();
    c.var(3).op(0xC0);  // global 3
    c.var(3).str(rec).op(kAssign).op(kEnd);
    c.i(77);
    // Command 37 with a size rebuilds the pool without pushing; the -1 call below only pushes the
    // current size, which leaves 77 just under it.
    c.i(100000).cmd(37);  // poolsize 100000
    c.i(-1).cmd(37);
    c.cmd(18);
    load(*ctx, c);
    ctx->code.pc = start;
    // At most 20 steps are run, so a machine that never ends cannot hang the test.
    for (int k = 0; k < 20 && !ctx->ended; ++k) run_step(vm, *ctx);
    EXPECT_EQ(box_count(), 0u);
    EXPECT_EQ(vm.pool.capacity(), 100000);
    EXPECT_EQ(top_int(), 100000);
    EXPECT_EQ(top(1)->i, 77);
    ASSERT_NE(global_value(3), nullptr);
    EXPECT_EQ(string_text(vm, global_value(3)), "kept");
    // The global's string now sits in the new cell array, not in the old one.
    EXPECT_TRUE(vm.pool.owns(global_value(3)));
}

TEST_P(VmBoth, PoolRebuildRefusedWhenALiveValueWouldNotFit) {
    Code c;
    for (int k = 0; k < 5; ++k) c.i(k);
    // The five pushed integers hold cells 0 to 4, so a two-cell pool cannot keep them; the rebuild
    // is refused with one box and the stack is left as it was.
    c.i(2).cmd(37);  // poolsize 2: cells 0..4 are live
    c.cmd(18);
    run(c);
    EXPECT_EQ(vm.pool.capacity(), kDefaultPoolCapacity);
    EXPECT_EQ(box_count(), 1u);
    EXPECT_EQ(ctx->sp, 5);
    EXPECT_FALSE(stopped());
}

TEST_P(VmBoth, PoolRebuildRefusedBeyondTheLargestPool) {
    // A hostile size fails like an allocation failure; the pool stays.
    Code c;
    c.i(0x7FFFFFF0).cmd(37);
    c.cmd(18);
    run(c);
    EXPECT_EQ(vm.pool.capacity(), kDefaultPoolCapacity);
    EXPECT_EQ(box_count(), 1u);
    EXPECT_FALSE(stopped());
}

TEST_P(VmBoth, LocalBodyShadowsALaterGlobal) {
    Code c;
    c.var(9).i(1).op(kAssign).op(kEnd);  // creates a local body
    c.var(9).op(0xC0);                   // global 9: a global body beside it
    c.var(9).i(2).op(kAssign).op(kEnd);  // still the local one
    c.var(9).cmd(32);                    // int(9)
    c.cmd(18);
    run(c);
    // The local body made first still wins lookups after the global is declared, so the second
    // assignment and the read go to it, and the global body stays empty.
    EXPECT_EQ(local_value(9)->i, 2);
    ASSERT_NE(vm.global_store.find(9), nullptr);
    EXPECT_EQ(global_value(9), nullptr);
    EXPECT_EQ(top_int(), 2);
}

class ArrayTest : public VmTest {
  protected:
    // dim var 4 with n (and m), then reads var 4 at the indices (x last pushed).
    void read_element(int32_t n, int32_t m, std::vector<int32_t> indices) {
        Code c;
        c.var(4);
        // A negative n asks for two dimensions; m is pushed first so that it sits under n.
        if (n < 0) c.i(m);
        c.i(n).cmd(33);
        // The indices are pushed in reverse, so the first one listed, x, is pushed last and is on
        // top.
        for (auto it = indices.rbegin(); it != indices.rend(); ++it) c.i(*it);
        c.var(4).cmd(32);
        c.cmd(18);
        run(c);
    }
};

TEST_F(ArrayTest, OneDimensionalBounds) {
    read_element(10, 0, {9});
    // Index 9 is inside a size-10 array but was never assigned, so the read reports an
    // uninitialized variable.
    EXPECT_TRUE(has_symptom(box_text(0), "未初期化変数(#4[hex])を使用しました"));
}

TEST_F(ArrayTest, OneDimensionalPastTheEnd) {
    read_element(10, 0, {10});
    // Index 10 equals the size and is out of range; the message gives the index and the size.
    EXPECT_TRUE(has_symptom(box_text(0), "配列参照が範囲外です(変数:#4[hex],id:10[d],max:10[d])"));
    EXPECT_TRUE(box_text(0).find("場所：findreg in -1\n") == 0);
}

TEST_F(ArrayTest, OneDimensionalNegative) {
    read_element(10, 0, {-1});
    EXPECT_TRUE(has_symptom(box_text(0), "配列参照が範囲外です(変数:#4[hex],id:-1[d],max:10[d])"));
}

TEST_F(ArrayTest, TwoDimensionalSlotAndBounds) {
    SlotLoc loc;
    {
        Code c;
        // Dimensions -4 and 3 make a grid four wide and three high.
        c.var(4).i(3).i(-4).cmd(33).cmd(18);
        run(c);
        ctx->ended = false;
        push_int(vm, *ctx, 2);  // y
        push_int(vm, *ctx, 3);  // x
        loc = findreg(vm, *ctx, ctx->own_index, 4);
    }
    ASSERT_TRUE(loc);
    // Slots are laid out row by row: y 2, x 3 gives 2*4 + 3 = 11.
    EXPECT_EQ(loc.where.slot, 11);
    push_int(vm, *ctx, 7);  // y, left alone
    push_int(vm, *ctx, 4);  // x out of range
    // x is checked first, so y (7) is never popped and the message shows -1 for it.
    EXPECT_FALSE(findreg(vm, *ctx, ctx->own_index, 4));
    EXPECT_TRUE(has_symptom(last_box(),
                            "２次配列参照が範囲外です(変数:#4[hex],id:(4,-1)[d],max:(4,3)[d])"));
    EXPECT_EQ(ctx->sp, 1);
    EXPECT_EQ(top_int(), 7);
}

TEST_P(VmBoth, ResizeKeepsTheOverlap) {
    VarBody body;
    ASSERT_TRUE(resize_body(vm, body, -4, 3));
    // A -4, 3 body has 12 slots; slot k holds k, so a cell at row y, column x holds y*4 + x.
    for (int k = 0; k < 12; ++k) body.slots[size_t(k)] = make_int(vm, k);
    const int32_t live = vm.pool.live();
    ASSERT_TRUE(resize_body(vm, body, -2, 5));
    EXPECT_EQ(body.dim1, -2);
    EXPECT_EQ(body.dim2, 5);
    ASSERT_EQ(body.slots.size(), 10u);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 2; ++x) {
            const Value* v = body.slots[size_t(y * 2 + x)];
            if (y < 3) {
                ASSERT_NE(v, nullptr);
                // Rows keep their place at the new width of 2, so a surviving cell at (x, y) still
                // holds y*4 + x.
                EXPECT_EQ(v->i, y * 4 + x);
            } else {
                EXPECT_EQ(v, nullptr);
            }
        }
    }
    // Columns 2 and 3 of the three old rows, six values, are released; rows 3 and 4 are new and
    // empty.
    EXPECT_EQ(vm.pool.live(), live - 6);
    // A one-dimensional re-dimension of 0 is a single slot.
    ASSERT_TRUE(resize_body(vm, body, 0, 0));
    EXPECT_EQ(body.slots.size(), 1u);
    // The single slot keeps the old first value, 0.
    EXPECT_EQ(body.slots[0]->i, 0);
}

TEST_P(VmBoth, FormatValue) {
    Value* s = make_string(vm, std::string(3000, 'x'));
    const std::string out = format_value(vm, s, 0);
    EXPECT_EQ(out.size(), 2040u);
    // A long string is cut to 2040 characters, ending in "*ov".
    EXPECT_EQ(out.substr(2037), "*ov");
    // An empty register prints the number that was passed in.
    EXPECT_EQ(format_value(vm, nullptr, 12), "[no initialize reg - 12]");
    Value v{VT_REAL, {0}};
    v.f = 1.5f;
    EXPECT_EQ(format_value(vm, &v, 0), "1.500000");
    v = Value{VT_LABEL, {40}};
    EXPECT_EQ(format_value(vm, &v, 0), "(lab:40)");
    v = Value{VT_REFERENCE, {0}};
    EXPECT_EQ(format_value(vm, &v, 0), "(bad reg.)");
    v = Value{VT_INT, {42}};
    // A negative width zero-pads integers and left-aligns strings; a positive width pads with
    // spaces on the left.
    EXPECT_EQ(format_value_width(vm, &v, -5), "00042");
    EXPECT_EQ(format_value_width(vm, &v, 5), "   42");
    Value* t = make_string(vm, "ab");
    EXPECT_EQ(format_value_width(vm, t, -4), "ab  ");
    EXPECT_EQ(format_value_width(vm, t, 4), "  ab");
    v = Value{VT_LABEL, {1}};
    // A label given a width prints as nothing.
    EXPECT_EQ(format_value_width(vm, &v, 4), "");
}

TEST_P(VmBoth, GetterConversions) {
    auto int_of = [&](Value* v) {
        push(*ctx, v);
        return ngetint(vm, *ctx);
    };
    // A string is read as an integer from its leading spaces, sign and digits, and is 0 when no
    // digits lead; a real is truncated toward zero.
    EXPECT_EQ(int_of(make_string(vm, "12abc")), 12);
    EXPECT_EQ(int_of(make_string(vm, "  -34")), -34);
    EXPECT_EQ(int_of(make_string(vm, "abc")), 0);
    EXPECT_EQ(int_of(make_real(vm, -2.7f)), -2);
    EXPECT_EQ(box_count(), 0u);
    push(*ctx, make_string(vm, " 2.5e1x"));
    // A string is read as a real with its exponent, up to the first byte that cannot belong to a
    // number.
    EXPECT_FLOAT_EQ(ngetreal(vm, *ctx), 25.0f);
    Value* none = pool_alloc(vm);
    none->type = VT_NONE;
    EXPECT_EQ(int_of(none), 0);
    // An untyped value reads as a missing parameter, gives 0 and stops the machine.
    EXPECT_TRUE(has_symptom(box_text(0), "パラメータがありません"));
    EXPECT_TRUE(box_text(0).find("場所：ngetint") == 0);
    EXPECT_TRUE(stopped());
}

TEST_P(VmBoth, NgetvarFollowsAReferenceOnlyWhenAsked) {
    Code c;
    c.var(1).i(5).op(kAssign).op(kEnd);
    // Command 30 makes parameter 2 a reference to variable 1.
    c.var(1).var(2).cmd(30);  // argref: parameter 2 refers to variable 1
    c.cmd(18);
    run(c);
    ASSERT_EQ(local_value(2)->type, VT_REFERENCE);
    ctx->ended = false;
    push(*ctx, [&] {
        Value* v = pool_alloc(vm);
        v->type = VT_VARIABLE;
        v->i = 2;
        return v;
    }());
    Value* followed = ngetvar(vm, *ctx, true);
    ASSERT_NE(followed, nullptr);
    EXPECT_EQ(followed->type, VT_INT);
    EXPECT_EQ(followed->i, 5);
    // With following asked for, the result has variable 1's value 5 but is a different cell from
    // variable 1's own.
    EXPECT_NE(followed, local_value(1));
    push(*ctx, [&] {
        Value* v = pool_alloc(vm);
        v->type = VT_VARIABLE;
        v->i = 2;
        return v;
    }());
    Value* raw = ngetvar(vm, *ctx, false);
    // Without following, the reference cell itself is returned.
    EXPECT_EQ(raw->type, VT_REFERENCE);
}

}  // namespace
}  // namespace tarv::test
