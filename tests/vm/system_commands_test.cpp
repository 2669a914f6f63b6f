// System commands and the scheduler chain.
#include "vm/scheduler.h"
#include "vm_fixture.h"

namespace tarv::test {
namespace {

// Command ids as the tests pass them to cmd(); kWait at 256 lies above the others, and the
// scheduler test's host hook matches it by row.id.
enum : int32_t {
    kIfgoto = 2,
    kNifgoto = 3,
    kEndCmd = 18,
    kChain = 19,
    kExec = 20,
    kLineno = 22,
    kArgset = 25,
    kDropframe = 26,
    kArgcount = 28,
    kTypeof = 29,
    kDim = 33,
    kDimsize = 35,
    kPoolsize = 37,
    kWait = 256
};

// Puts a compiled image into the object cache under obj\<name>.o with its bytes and size, which
// the exec and chain tests then name instead of a file.
void add_cached_script(VmState& vm, const std::string& name, const Code& code) {
    ObjectCacheEntry e;
    e.path = "obj\\" + name + ".o";
    e.data = code.bytes;
    e.size = int32_t(code.bytes.size());
    vm.object_cache.entries.push_back(std::move(e));
}

TEST_P(VmBoth, ConditionalJumps) {
    Code c;
    c.label(100).r(0.0f).cmd(kIfgoto);  // a real 0.0 never jumps
    c.label(200).i(0).cmd(kIfgoto);     // the integer 0 does
    load(*ctx, c);
    // Each statement here is 15 bytes, so pc 15 after the first step means the real operand fell
    // through to the second statement; both steps pop label and value, leaving sp 0.
    run_step(vm, *ctx);
    EXPECT_EQ(ctx->code.pc, 15);
    run_step(vm, *ctx);
    EXPECT_EQ(ctx->code.pc, 200);
    EXPECT_EQ(ctx->sp, 0);

    Code n;
    n.label(300).i(5).cmd(kNifgoto);
    // This nifgoto has two values but no label, so one operand short, and it is reported as such.
    n.i(99).i(5).cmd(kNifgoto);
    load(*ctx, n);
    run_step(vm, *ctx);
    EXPECT_EQ(ctx->code.pc, 300);
    // The first nifgoto jumped to 300, so pc is set back to the second statement at offset 15 by
    // hand.
    ctx->code.pc = 15;
    run_step(vm, *ctx);
    EXPECT_TRUE(has_symptom(box_text(0), "パラメータがありません"));
    EXPECT_TRUE(box_text(0).find("場所：nifgoto") == 0);
}

TEST_P(VmBoth, LineNumberShownInReports) {
    Code c;
    c.i(7).cmd(kLineno);
    c.i(-1).cmd(kLineno);
    c.op(0xC3);  // return without a call
    run(c);
    EXPECT_EQ(top_int(), 7);
    EXPECT_TRUE(box_text(0).find("場所：return in 7\n") == 0);
}

TEST_P(VmBoth, DimAndDimsize) {
    Code c;
    // Variable 4 gets dims 3 and -4 and variable 5 a row of 6; dimsize then answers 4, 3 and -1
    // for index 2 on the first, and 6 and 0 on the second.
    c.var(4).i(3).i(-4).cmd(kDim);
    c.var(4).i(0).cmd(kDimsize);
    c.var(4).i(1).cmd(kDimsize);
    c.var(4).i(2).cmd(kDimsize);
    c.var(5).i(6).cmd(kDim);
    c.var(5).i(0).cmd(kDimsize);
    c.var(5).i(1).cmd(kDimsize);
    c.i(-1).cmd(kPoolsize);
    c.cmd(kEndCmd);
    run(c);
    EXPECT_EQ(box_count(), 0u);
    // Six results in push order, the last being poolsize(-1) at 32768.
    ASSERT_EQ(ctx->sp, 6);
    EXPECT_EQ(top(5)->i, 4);
    EXPECT_EQ(top(4)->i, 3);
    EXPECT_EQ(top(3)->i, -1);
    EXPECT_EQ(top(2)->i, 6);
    EXPECT_EQ(top(1)->i, 0);
    EXPECT_EQ(top(0)->i, 32768);
}

TEST_P(VmBoth, WrongKindsOfArgumentsAreReported) {
    Code c;
    c.i(3).i(1).cmd(kDim);  // dim of a non-variable
    run(c);
    EXPECT_TRUE(has_symptom(box_text(0), "変数名ではありません"));

    Code d;
    // Chain with the integer 5 instead of a name; its report shows 5 where the file's name would
    // go.
    d.i(5).cmd(kChain);
    // The earlier fault ended the context and set quit, so both are cleared before each further
    // run, and the box to check is the last one.
    ctx->ended = false;
    host.quit = 0;
    run(d);
    EXPECT_TRUE(last_box().find("場所：ファイル実行(1)") == 0);
    EXPECT_TRUE(has_symptom(last_box(),
                            "実行用ファイル(5)"
                            "が読めませんでした\nインストールしたフォルダに異常がないか\nまたはＣＤ"
                            "に異常がないか\n確認し直してみてください"));

    Code t;
    t.cmd(kTypeof);  // nothing to pop
    ctx->ended = false;
    host.quit = 0;
    run(t);
    EXPECT_TRUE(has_symptom(last_box(), "パラメータがたりません"));
    EXPECT_EQ(ctx->sp, 0);  // a failed read stops the command: no result
}

TEST_P(VmBoth, ArgumentsOfASubroutine) {
    // main calls sub with three arguments; sub counts, binds one, counts.
    Code c;
    // The bytes from 30 up to the call target 40 are 0x08 padding that never runs.
    c.i(10).i(20).i(30).call(40).cmd(kEndCmd);  // 0..29
    while (c.here() < 40) c.byte(0x08);
    c.var(50).cmd(kArgcount).op(kAssign).op(kEnd);
    c.var(1).cmd(kArgset);  // takes the last argument: 30
    c.var(51).cmd(kArgcount).op(kAssign).op(kEnd);
    c.cmd(kEndCmd);
    load(*ctx, c);
    while (!ctx->ended && !stopped()) run_step(vm, *ctx);
    EXPECT_EQ(box_count(), 0u);
    EXPECT_EQ(local_value(50)->i, 3);
    EXPECT_EQ(local_value(1)->i, 30);
    EXPECT_EQ(local_value(51)->i, 2);
    // Argset consumed only 30, so 10 and 20 are still on the stack when the sub ends.
    EXPECT_EQ(ctx->sp, 2);
}

TEST_P(VmBoth, ExecPassesArgumentsFirstOnTop) {
    Code sub;
    // Declares 20 and 21 global with 0xC0 so their values can be read after the new context
    // finishes.
    sub.var(20).op(0xC0).var(21).op(0xC0);
    sub.var(20).cmd(kArgcount).op(kAssign).op(kEnd);
    sub.var(21).cmd(kArgset);
    sub.cmd(kEndCmd);
    add_cached_script(vm, "sub", sub);
    Code c;
    const int32_t name = c.record("sub");
    const int32_t start = c.here();
    c.var(30).op(0xC0);
    // Exec runs sub with 11 and 22 and assigns its result, the new context's slot, to global 30.
    c.var(30).str(name).i(11).i(22).cmd(kExec).op(kAssign).op(kEnd);
    c.cmd(kEndCmd);
    load(*ctx, c);
    ctx->code.pc = start;
    while (!ctx->ended && !stopped()) run_step(vm, *ctx);
    ASSERT_EQ(box_count(), 0u) << box_text(0);
    EXPECT_EQ(global_value(30)->i, 1);
    ScriptContext* s = vm.context_table[1].get();
    ASSERT_NE(s, nullptr);
    // The caller now links to context 1, which begins with both arguments on its stack.
    EXPECT_EQ(ctx->next_index, 1);
    EXPECT_EQ(s->sp, 2);
    while (!s->ended && !stopped()) run_step(vm, *s);
    EXPECT_EQ(box_count(), 0u);
    EXPECT_EQ(global_value(20)->i, 2);
    // Argcount gave 2 and argset bound 11, the first argument pushed, so it sat on top.
    EXPECT_EQ(global_value(21)->i, 11);
}

TEST_P(VmBoth, ExecWithEveryContextInUse) {
    // Fills every slot from 1 up, leaving exec nowhere to put a new context.
    for (int32_t s = 1; s < kContextSlots; ++s) create_context(vm, s);
    Code c;
    const int32_t name = c.record("sub");
    const int32_t start = c.here();
    c.var(30).str(name).i(1).i(2).cmd(kExec);
    load(*ctx, c);
    ctx->code.pc = start;
    run_step(vm, *ctx);
    EXPECT_EQ(ctx->sp, 2);
    // With no free slot exec pushes -1 above the variable it would assign, two cells in all.
    EXPECT_EQ(top_int(), -1);
    EXPECT_EQ(top(1)->type, VT_VARIABLE);
}

TEST_P(VmBoth, ChainKeepsGlobalsAndEmptiesTheRest) {
    Code next;
    next.i(9).cmd(kEndCmd);
    add_cached_script(vm, "next", next);
    Code c;
    const int32_t name = c.record("next");
    const int32_t start = c.here();
    // Global 1 and local 2 are set before chaining with 77 and the name "next".
    c.var(1).op(0xC0).var(1).i(5).op(kAssign).op(kEnd);
    c.var(2).i(6).op(kAssign).op(kEnd);
    c.i(77).str(name).cmd(kChain);
    load(*ctx, c);
    ctx->code.pc = start;
    while (!ctx->ended && !stopped()) run_step(vm, *ctx);
    EXPECT_EQ(box_count(), 0u);
    EXPECT_EQ(global_value(1)->i, 5);
    EXPECT_EQ(local_value(2), nullptr);
    EXPECT_EQ(*ctx->name, "next");
    // Only next's own 9 is on the stack; the 77 pushed before chain did not survive.
    EXPECT_EQ(ctx->sp, 1);
    EXPECT_EQ(top_int(), 9);
}

TEST_P(VmBoth, DropframeWithoutACallIsReported) {
    Code c;
    c.cmd(kDropframe);
    run(c);
    EXPECT_TRUE(stopped());
    // A dropframe with no call stops the machine and leaves the single frame in place.
    EXPECT_EQ(ctx->frame_count, 1);
}

TEST_P(VmBoth, SchedulerRunsTheChainInOrderAndUnlinksEndedContexts) {
    // Each context appends its digit to global 10; 0 and 1 then wait, 3 ends.
    // The host's wait moves the wake time on as the program's does.
    host.on_command = [&](const CommandRow& row, ScriptContext& c, CommandArgs& a) {
        // Advances the wake time by the argument but never below the clock, e.g. 0 + 16 = 16 at
        // clock 1.
        if (row.id != kWait) return;
        c.wake_time += uint32_t(a.integer(0));
        if (c.wake_time < host.clock) c.wake_time = host.clock;
    };
    auto script = [](const char* digit, bool ends) {
        Code c;
        const int32_t rec = c.record(digit);
        const int32_t start = c.here();
        c.var(10).op(0xC0);
        // Appends this script's digit to global 10 by string addition.
        c.var(10).var(10).str(rec).op(kAdd).op(kAssign).op(kEnd);
        if (ends) {
            c.cmd(kEndCmd);
        } else {
            // Waits 16 ticks, then jumps back to start to append again.
            c.i(16).cmd(kWait).label(start).op(0xC2);
        }
        return std::make_pair(c, start);
    };
    Value** g = nullptr;
    vm.global_store.create(vm, 10);
    g = &vm.global_store.find(10)->slots[0];
    *g = make_string(vm, "");
    ScriptContext* c3 = create_context(vm, 3);
    ScriptContext* c1 = create_context(vm, 1);
    // Links the chain 0 to 3 to 1.
    ctx->next_index = 3;
    c3->next_index = 1;
    for (auto [c, digit, ends] :
         {std::tuple{ctx, "0", false}, std::tuple{c3, "3", true}, std::tuple{c1, "1", false}}) {
        auto [code, start] = script(digit, ends);
        load(*c, code);
        c->code.pc = start;
        c->wake_time = 0;
    }
    host.clock = 1;
    // One frame runs 0, 3 and 1 in chain order, giving "031"; 3 ended, so its slot is freed and 0
    // now links straight to 1.
    EXPECT_TRUE(run_frame(vm));
    EXPECT_EQ(string_text(vm, *g), "031");
    EXPECT_EQ(vm.context_table[3], nullptr);
    EXPECT_EQ(ctx->next_index, 1);
    EXPECT_TRUE(vm.scripts_ran);
    // At clock 20 both waiting contexts are past their wake time 16, so they append again.
    host.clock = 20;
    run_frame(vm);
    EXPECT_EQ(string_text(vm, *g), "03101");
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

TEST_P(VmBoth, VariableIdsBeyondTheTable) {
    Code c;
    c.var(5000).i(1).op(kAssign);
    run(c);
    EXPECT_TRUE(has_symptom(box_text(0), "変数番号が範囲外です(5000)"));
    // The failed assignment created no local for the out-of-range id.
    EXPECT_EQ(ctx->locals.count, 0);

    Code r;
    r.var(-1).cmd(32);  // int(var -1)
    ctx->ended = false;
    host.quit = 0;
    run(r);
    // The id -1 is reported in hex as ffffffff.
    EXPECT_TRUE(has_symptom(last_box(), "未使用変数(#ffffffff[hex])を使用しました"));
}

TEST_P(VmBoth, ArgcountAtTheTopLevelIsZero) {
    Code c;
    // Outside any call argcount is 0, whatever values lie on the stack.
    c.i(1).i(2).cmd(kArgcount).cmd(kEndCmd);
    run(c);
    EXPECT_EQ(top_int(), 0);
}

}  // namespace
}  // namespace tarv::test
