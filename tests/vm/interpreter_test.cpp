// The step loop, string expansion, calls and the fault reports.
#include "vm_fixture.h"

namespace tarv::test {
namespace {

// A one-byte operand after 0x20 and a two-byte operand after 0x10 come out as 255 and 65535, not
// -1, so neither is sign-extended.
TEST_P(VmBoth, ShortOperandsAreZeroExtended) {
    Code c;
    c.byte(0x20).byte(0xFF);
    c.byte(0x10).u16(0xFFFF);
    c.byte(0xD3);
    c.cmd(18);
    run(c);
    EXPECT_EQ(top(2)->i, 255);
    EXPECT_EQ(top(1)->i, 65535);
    EXPECT_EQ(top()->i, 3);
}

TEST_P(VmBoth, AStepEndsAfterItsCommand) {
    Code c;
    c.i(1).i(2).op(kAdd).cmd(21).i(5);
    load(*ctx, c);
    // A step stops right after its command, so i(5) is never pushed; pc 16 is 5+5+1+5, the offset
    // just past cmd(21).
    EXPECT_EQ(run_step(vm, *ctx), 0);
    EXPECT_EQ(ctx->sp, 2);
    EXPECT_EQ(top(1)->i, 3);
    EXPECT_EQ(top()->i, 0);  // ctxindex
    EXPECT_EQ(ctx->code.pc, 16);
}

TEST_P(VmBoth, StringExpansion) {
    Code c;
    // \x07 followed by a four-digit variable number inserts that variable's value; variable 5
    // holds 12, so this gives "A12B".
    const int32_t plain = c.record(std::string("A\x07") + "0005" + "B");
    std::string wide = "A\x08";
    wide +=
        std::string("\x00\x00\x00\x00", 4) + "skip" + std::string("\x01\x00\x00\x00", 4) + "0005B";
    const int32_t full = c.record(wide);
    // \x09 pops the stack top into the text, so the 1.5 pushed just before gives "1.500000".
    const int32_t popped = c.record(std::string("<\x09>"));
    std::string padded = "[\x0A";
    padded +=
        std::string("\xFB\xFF\xFF\xFF", 4) + "skip" + std::string("\x00\x00\x00\x00", 4) + "]";
    // The width field of this \x0A record is negative, and the result is zero-padded to five
    // digits ("[00042]"), as format_value_width gives for -5.
    const int32_t pad = c.record(padded);
    // Variable 777 has never been assigned, so the reference expands to nothing and "xy" is left,
    // with no box.
    const int32_t unknown = c.record(std::string("x\x07") + "0777" + "y");
    const int32_t start = c.here();
    c.var(5).i(12).op(kAssign).op(kEnd);
    c.str(plain).str(full);
    c.r(1.5f).str(popped);
    c.i(42).str(pad);
    c.str(unknown);
    c.cmd(18);
    load(*ctx, c);
    // The records sit before start, so execution begins at the assignment to variable 5, which has
    // to run before the records that read it.
    ctx->code.pc = start;
    while (!ctx->ended) run_step(vm, *ctx);
    EXPECT_EQ(box_count(), 0u);
    auto text = [&](int below) { return std::string(string_text(vm, top(below))); };
    EXPECT_EQ(text(4), "A12B");
    EXPECT_EQ(text(3), sjis("A１２B"));
    EXPECT_EQ(text(2), "<1.500000>");
    EXPECT_EQ(text(1), "[00042]");
    EXPECT_EQ(text(0), "xy");
    // The pool's text size leaves out the terminating zero: "A12B" is 4 bytes, plus 1.
    EXPECT_EQ(vm.pool.text(top(4)).size() + 1, 5u);  // size counts the zero
}

TEST_P(VmBoth, LongExpansionIsCut) {
    Code c;
    const int32_t rec = c.record(std::string("\x09\x09", 2));
    const int32_t start = c.here();
    c.str(rec).str(rec);  // 2000 bytes, then 3000 cut to 2047
    c.cmd(18);
    load(*ctx, c);
    for (char ch : {'a', 'b', 'c'}) push_string(vm, *ctx, std::string(1000, ch));
    ctx->code.pc = start;
    run_step(vm, *ctx);
    ASSERT_FALSE(stopped());
    ASSERT_EQ(ctx->sp, 1);
    const std::string t = top_text();
    // The second expansion pops the 2000-byte result first and then "a…", so 3000 bytes are cut to
    // 2047 and start with the c's and then the b's.
    EXPECT_EQ(t.size(), 2047u);
    EXPECT_EQ(t.substr(0, 2000), std::string(1000, 'c') + std::string(1000, 'b'));
}

TEST_P(VmBoth, FullWidthConversion) {
    EXPECT_EQ(to_full_width(" 9Az~"), sjis("　９Ａｚ～"));
    EXPECT_EQ(to_full_width("\xB1\xDE"), sjis("ア゛"));
    EXPECT_EQ(to_full_width(sjis("漢")), sjis("漢"));
}

TEST_P(VmBoth, OpcodeWithoutMeaning) {
    Code c;
    c.i(1).byte(0xFF);
    run(c);
    EXPECT_TRUE(has_symptom(box_text(0), "アドレス    5 : おかしな命令「ff」を実行しました"));
    // No line number has been set, so the place reads "in -1".
    EXPECT_TRUE(box_text(0).find("場所：実行時のエラー in -1\n(6:test)") == 0);
    EXPECT_TRUE(ctx->ended);
}

TEST_P(VmBoth, RunningOffTheImageIsReported) {
    Code c;
    c.i(1);
    run(c);
    EXPECT_TRUE(stopped());
    EXPECT_EQ(box_count(), 1u);
}

TEST_P(VmBoth, FaultMessageLayout) {
    Code c;
    // The line number that cmd(22) sets appears as "in 7"; 10, the offset after i(7) and cmd(22),
    // is where the faulting step starts.
    c.i(7).cmd(22);  // lineno 7
    c.i(1).i(0).op(kIntDiv);
    run(c);
    EXPECT_EQ(box_text(0),
              "場所：０除算エラー(\\) in 7\n(10:test)\n症状：除数が０です\nゲームを停止します");
}

TEST_P(VmBoth, FaultsNameTheFailingInstruction) {
    // An operator two statements into a step: the box keeps the step's
    // start (10), the fault names the operator.
    Code c;
    c.i(7).cmd(22);
    c.var(5).i(1).op(kAssign).op(kEnd);
    c.i(1).i(0).op(kIntDiv);  // 22, 27, 32
    run(c);
    EXPECT_EQ(host.faults_at, std::vector<int32_t>{32});
    EXPECT_NE(box_text(0).find("(10:test)"), std::string::npos);

    // A command's own fault (goto without a label) names the command, a
    // call to nowhere the call.
    for (const auto& [code, at] : {std::pair{Code().i(1).i(2).op(0xC2), 10},
                                   std::pair{Code().i(1).call(900), 5}}) {
        // The quit flag and the fault list are cleared before each run, so each run has to report
        // exactly its own single fault.
        host.quit = 0;
        host.faults_at.clear();
        run(code);
        EXPECT_EQ(host.faults_at, std::vector<int32_t>{at});
    }
}

// main calls A, A calls B, B calls C, where C faults.
Code nested_calls(int depth) {
    Code c;
    const int32_t targets[] = {10, 20, 30};
    // Each call is 5 bytes, so the return addresses are 5, 15 and 25; with depth 1 the first call
    // goes straight to the faulting code at 30.
    c.call(depth == 1 ? 30 : 10).cmd(18);  // 0, 5
    c.call(20).cmd(17);                    // 10, 15
    c.call(30).cmd(17);                    // 20, 25
    c.i(1).i(0).op(kIntDiv);               // 30
    (void)targets;
    return c;
}

TEST_P(VmBoth, CallStackDump) {
    run(nested_calls(3));
    EXPECT_EQ(ctx->depth, 3);
    const std::string text = box_text(0);
    // The dump lists the return addresses innermost first: 25, then 15, then 5.
    EXPECT_NE(text.find("症状：除数が０です\nコールスタックダンプ\n25\n15\n5\nゲームを停止します"),
              std::string::npos);
}

TEST_P(VmBoth, NoDumpAtDepthOne) {
    run(nested_calls(1));
    EXPECT_EQ(ctx->depth, 1);
    EXPECT_EQ(box_text(0).find("コールスタックダンプ"), std::string::npos);
}

TEST_P(VmBoth, MessageIsCutToTheBuffer) {
    script_error(vm, *ctx, std::string(1500, 'x'), "place");
    // A 1500-byte error message is cut to the 1023 bytes the buffer holds.
    EXPECT_EQ(sjis(box_text(0)).size(), 1023u);
    script_fatal(vm, *ctx, std::string(700, 'y') + sjis("漢字") + std::string(700, 'z'), "p");
    const std::string fatal = sjis(box_text(1));
    EXPECT_LE(fatal.size(), 1023u);
    // Even after cutting, the fatal box still ends with its closing sentence about stopping the
    // game.
    EXPECT_EQ(fatal.substr(fatal.size() - sjis("ゲームを停止します").size()),
              sjis("ゲームを停止します"));
}

TEST_P(VmBoth, RecursionMeetsTheFrameStackFirst) {
    Code c;
    c.call(0);
    run(c);
    // Unbounded self-calls stop at depth 255 while the frame count reaches 256, so the
    // parameter-stack message appears and not the return-stack one.
    EXPECT_EQ(ctx->depth, 255);
    EXPECT_EQ(ctx->frame_count, 256);
    EXPECT_TRUE(has_symptom(
        box_text(0), "パラメータスタックレベルを超えました\n不当な再帰呼び出しと思われます"));
    EXPECT_TRUE(box_text(0).find("場所：(call)") == 0);
}

TEST_P(VmBoth, ReturnStackLimit) {
    Code c;
    c.call(0);
    load(*ctx, c);
    // Setting the depth to 256 by hand reaches the return-stack limit before any frame is pushed.
    ctx->depth = 256;
    run_step(vm, *ctx);
    EXPECT_TRUE(has_symptom(box_text(0),
                            "リターンスタックレベルを超えました\n不当な再帰呼び出しと思われます"));
}

TEST_P(VmBoth, CallToTheImageEnd) {
    Code c;
    // The image is only this 5-byte call, so target 5 is the end of the image and counts as an
    // undefined label.
    c.call(5);
    load(*ctx, c);
    EXPECT_EQ(run_step(vm, *ctx), 0);
    EXPECT_TRUE(has_symptom(box_text(0), "未定義ラベルを関数呼び出しに使用しました"));
    EXPECT_TRUE(ctx->ended);
}

TEST_P(VmBoth, ReturnWithoutCall) {
    Code c;
    c.op(0xC3);
    run(c);
    EXPECT_TRUE(has_symptom(box_text(0), "呼び出しのないreturnです"));
    EXPECT_TRUE(stopped());
}

TEST_P(VmBoth, ValueStackOverflowIsStopped) {
    Code c;
    const int32_t loop = c.here();
    // Each pass pushes 1 and then a label that the jump (0xC2) takes back, so the stack grows by
    // one value per pass until it is full.
    c.i(1).label(loop).op(0xC2);
    run(c, 5000);
    EXPECT_EQ(ctx->sp, kValueStackSize);
    EXPECT_TRUE(stopped());
    // The value that did not fit was released to the pool, so live cells equal the stack size
    // exactly.
    EXPECT_EQ(vm.pool.live(), kValueStackSize);  // the dropped value went back
}

}  // namespace
}  // namespace tarv::test
