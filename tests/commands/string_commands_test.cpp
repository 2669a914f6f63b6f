// String and utility commands, dispatched by id on a script context (the
// machine pops their arguments by the command rows, then the handler runs): rounding, slicing with
// integer and text positions, searching, character codes, colour packing, array search, typed
// characters, the random generator and the error texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "commands/command_table.h"
#include "common/sjis.h"
#include "runtime/engine.h"
#include "platforms/headless/headless_platform.h"
#include "vm/args.h"
#include "vm/command_set.h"
#include "vm/context.h"
#include "vm/interpreter.h"
#include "vm/strings_ops.h"
#include "vm/value.h"
#include "vm/var_store.h"

namespace tarv {
namespace {

// Each helper pushes arguments, and run pops the single result the command leaves. Reals are held
// as float, so the tests compare them with EXPECT_FLOAT_EQ.
class StringCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        engine.vm_host.bind_commands(command_handlers());
        ctx = create_context(vm, 0);
    }
    void TearDown() override { destroy_context(vm, 0); }

    void push_value(Value* v) { ctx->stack[size_t(ctx->sp++)] = v; }
    void arg(int32_t v) { push_value(make_int(vm, v)); }
    // make_real takes a float, so doubles pass through float(v).
    void arg(double v) { push_value(make_real(vm, float(v))); }
    void arg(const char* s) { push_value(make_string(vm, s)); }
    void arg(const std::string& s) { push_value(make_string(vm, s)); }
    // This pushes a reference to variable id rather than its value. mid writes through it, and
    // arrfind searches that variable's slots.
    void var(int32_t id) {
        Value* v = pool_alloc(vm);
        v->type = VT_VARIABLE;
        v->i = id;
        push_value(v);
    }

    // Runs a command; the value it left (null when none), which the test owns.
    Value* run(const char* name) {
        // EXPECT is used rather than ASSERT because run must still return a value. With a null row
        // nothing is dispatched.
        const CommandRow* c = find_command_row(name);
        EXPECT_NE(c, nullptr) << name;
        if (c) dispatch_command(vm, *ctx, c->id);
        Value* out = nullptr;
        // Only a value left on the stack is popped. A command that leaves nothing gives null.
        if (ctx->sp > 0) pop_raw(*ctx, out);
        return out;
    }
    int32_t run_int(const char* name) {
        Value* v = run(name);
        EXPECT_TRUE(v && v->type == VT_INT) << name;
        // INT32_MIN is a marker for a missing or non-integer result; the EXPECT above has already
        // failed in that case.
        const int32_t r = v && v->type == VT_INT ? v->i : INT32_MIN;
        pool_release(vm, v);
        return r;
    }
    float run_real(const char* name) {
        Value* v = run(name);
        EXPECT_TRUE(v && v->type == VT_REAL) << name;
        const float r = v && v->type == VT_REAL ? v->f : NAN;
        pool_release(vm, v);
        return r;
    }
    std::string run_string(const char* name) {
        Value* v = run(name);
        EXPECT_TRUE(v && v->type == VT_STRING) << name;
        std::string r = v && v->type == VT_STRING ? vm.pool.text(v) : "<none>";
        pool_release(vm, v);
        return r;
    }
    // The last box's text (UTF-8): script faults are shown as boxes.
    std::string last_box() const {
        // An empty string means no box has been shown yet.
        return platform.shown_boxes().empty() ? "" : platform.shown_boxes().back().text_utf8;
    }

    HeadlessPlatform platform;
    Engine engine{platform};
    VmState& vm = engine.vm;
    ScriptContext* ctx = nullptr;
};

TEST_F(StringCommands, Rounding) {
    arg(2.5);
    // The expectations show that halves go up: 2.5 gives 3 and -2.5 gives -2.
    EXPECT_EQ(run_int("iround"), 3);
    arg(-2.5);
    EXPECT_EQ(run_int("iround"), -2);
    arg(-0.5);
    EXPECT_EQ(run_int("ceil"), 0);
    arg(-0.5);
    EXPECT_EQ(run_int("floor"), -1);
    arg(-7);
    // abs keeps the argument's type: an integer in gives an integer out, and a real in gives a
    // real out.
    EXPECT_EQ(run_int("abs"), 7);
    arg(-1.5);
    EXPECT_FLOAT_EQ(run_real("abs"), 1.5f);
    arg(-3.0);
    EXPECT_FLOAT_EQ(run_real("sgn"), -1.0f);
    arg(2.0);
    // The constant is pi in single precision.
    EXPECT_FLOAT_EQ(run_real("pimul"), float(2.0 * 3.1415927410125732));
    arg(1.0);
    // The first argument pushed is y, so this is atan2(1, -1).
    arg(-1.0);
    EXPECT_FLOAT_EQ(run_real("atan2"), float(std::atan2(1.0, -1.0)));
    // A value outside the int32 range gives INT32_MIN.
    EXPECT_EQ(truncate_to_int32(1e12), INT32_MIN);
}

TEST_F(StringCommands, LeftsAndRights) {
    // A negative count drops that many characters from the other end: lefts("abcde", -2) gives
    // "abc" and rights("abcde", -2) gives "cde". A count beyond the length gives the whole text
    // from lefts and "" from rights at -9.
    arg("abcde");
    arg(-2);
    EXPECT_EQ(run_string("lefts"), "abc");
    arg("abcde");
    arg(10);
    EXPECT_EQ(run_string("lefts"), "abcde");
    arg("abcde");
    arg(-2);
    EXPECT_EQ(run_string("rights"), "cde");
    arg("abcde");
    arg(-9);
    EXPECT_EQ(run_string("rights"), "");
    // A text position splits at the separator, which neither side keeps: "key=value" gives "key"
    // and "value".
    arg("key=value");
    arg("=");
    EXPECT_EQ(run_string("lefts"), "key");
    arg("key=value");
    arg("=");
    EXPECT_EQ(run_string("rights"), "value");
    // An absent position text gives the integer 0, not a string.
    arg("abcde");
    arg("x");
    EXPECT_EQ(run_int("lefts"), 0);
    arg("abcde");
    arg("x");
    EXPECT_EQ(run_int("rights"), 0);
}

TEST_F(StringCommands, MidsStaysInsideTheText) {
    // The span is cut to the text. Start 2 with count 10 gives "cde". Start -2 with count 4 covers
    // positions -2 to 1, so only "ab" remains. A start past the end gives "". INT32_MAX for both
    // start and count also gives "".
    arg("abcde");
    arg(2);
    arg(10);
    EXPECT_EQ(run_string("mids"), "cde");
    arg("abcde");
    arg(1);
    arg(-1);
    EXPECT_EQ(run_string("mids"), "");
    arg("abcde");
    arg(-2);
    arg(4);
    EXPECT_EQ(run_string("mids"), "ab");
    arg("abcde");
    arg(9);
    arg(2);
    EXPECT_EQ(run_string("mids"), "");
    arg("abcde");
    arg(INT32_MAX);
    arg(INT32_MAX);
    EXPECT_EQ(run_string("mids"), "");
}

TEST_F(StringCommands, SearchCodesAndColours) {
    arg("abcabc");
    arg("abc");
    // The result is the byte offset of the first match: "ca" is found at 2, and a missing text
    // gives -1.
    EXPECT_EQ(run_int("strstr"), 0);
    arg("abcabc");
    arg("ca");
    EXPECT_EQ(run_int("strstr"), 2);
    arg("abcabc");
    arg("x");
    EXPECT_EQ(run_int("strstr"), -1);
    // A code above 0xFF becomes two bytes with the high byte first. A code of 0 gives an empty
    // string.
    arg(0x82A0);
    EXPECT_EQ(run_string("chr"), "\x82\xA0");
    arg(65);
    EXPECT_EQ(run_string("chr"), "A");
    arg(0);
    EXPECT_EQ(run_string("chr"), "");
    // Each part is clamped to the range 0..255 before packing with the first argument highest. So
    // 300, -5 and 128 give 255*65536 + 0*256 + 128.
    arg(300);
    arg(-5);
    arg(128);
    EXPECT_EQ(run_int("rgb"), 255 * 65536 + 128);
    arg("abc");
    EXPECT_EQ(run_int("strlen"), 3);
    // asc reads the single byte at the index, not a character: index 1 of "\x82\xA0z" is 0xA0. An
    // index outside the text gives 0.
    arg("\x82\xA0z");
    arg(1);
    EXPECT_EQ(run_int("asc"), 0xA0);
    arg("abc");
    arg(-4);
    EXPECT_EQ(run_int("asc"), 0);
    arg("abc");
    arg(1000);
    EXPECT_EQ(run_int("asc"), 0);
    // Only the third argument changes between cases: 2 and -2 give 1, and 3 gives 0.
    for (auto [x2, expected] : {std::pair{2, 1}, {3, 0}, {-2, 1}}) {
        arg(0);
        arg(0);
        arg(x2);
        arg(3);
        arg(3);
        arg(4);
        EXPECT_EQ(run_int("near"), expected) << x2;
    }
}

TEST_F(StringCommands, MidWritesOnlyInsideTheString) {
    // Variable 7 holds "abc". mid overwrites one character at index 1 and leaves no result.
    VarBody* body = vm.global_store.create(vm, 7);
    body->slots[0] = make_string(vm, "abc");
    var(7);
    arg(1);
    arg('X');
    EXPECT_EQ(run("mid"), nullptr);
    EXPECT_EQ(vm.pool.text(body->slots[0]), "aXc");
    // The terminating zero's place is accepted but left as it is.
    var(7);
    arg(3);
    arg('Y');
    run("mid");
    EXPECT_EQ(vm.pool.text(body->slots[0]), "aXc");
    // A negative index leaves the text as it was and shows a box.
    var(7);
    arg(-1);
    arg('Z');
    run("mid");
    EXPECT_EQ(vm.pool.text(body->slots[0]), "aXc");
    EXPECT_NE(last_box().find("書き込み文字列の長さが足りません"), std::string::npos);
}

TEST_F(StringCommands, ArrayFind) {
    // A variable with a single slot is not searched: arrfind answers -2.
    VarBody* scalar = vm.global_store.create(vm, 3);
    scalar->slots[0] = make_int(vm, 5);
    var(3);
    arg(5);
    arg(0);
    EXPECT_EQ(run_int("arrfind"), -2);

    VarBody* row = vm.global_store.create(vm, 4);
    // The row has four slots. Slot 0 is left as resize_body made it, so no search here matches it.
    ASSERT_TRUE(resize_body(vm, *row, 4, 0));
    row->slots[1] = make_string(vm, "two");
    row->slots[2] = make_real(vm, 3.0f);
    row->slots[3] = make_string(vm, "two");
    // A generic lambda lets one helper search for both texts and numbers.
    auto find = [&](auto value, int32_t start) {
        var(4);
        arg(value);
        arg(start);
        return run_int("arrfind");
    };
    EXPECT_EQ(find("two", 0), 1);
    // The search includes the start slot: starting at 2 skips slot 1 and finds slot 3.
    EXPECT_EQ(find("two", 2), 3);
    EXPECT_EQ(find(3, 0), 2);  // an integer matches an equal real
    EXPECT_EQ(find("none", 0), -1);
    EXPECT_EQ(find("two", 4), -1);  // start at the end
    EXPECT_EQ(find("two", 9), 9);   // start past the end
    // A negative start searches from the beginning.
    EXPECT_EQ(find("two", -100), 1);
}

TEST_F(StringCommands, TypedCharactersAndOptions) {
    // inkey hands out typed characters in the order they were queued, including two-byte codes. It
    // gives 0 when the queue is empty, and keyclear empties it.
    EXPECT_EQ(run_int("inkey"), 0);
    engine.shell.input.typed.push('a');
    engine.shell.input.typed.push(0x82A0);
    EXPECT_EQ(run_int("inkey"), 'a');
    EXPECT_EQ(run_int("inkey"), 0x82A0);
    EXPECT_EQ(run_int("inkey"), 0);
    engine.shell.input.typed.push('b');
    run("keyclear");
    EXPECT_EQ(run_int("inkey"), 0);

    // textopt stores the second argument at the index given by the first and returns it. Index 7
    // also returns its value, 9.
    arg(4);
    arg(2);
    EXPECT_EQ(run_int("textopt"), 2);
    EXPECT_EQ(engine.text.options[4], 2);
    arg(7);
    arg(9);
    EXPECT_EQ(run_int("textopt"), 9);

    engine.shell.settings.default_font = sjis("ＭＳ 明朝");
    EXPECT_EQ(run_string("fontname"), sjis("ＭＳ 明朝"));
    arg(1);
    arg(2);
    arg(3);
    // cmd160 takes three arguments and answers 0. The check sp == 0 after the pop shows nothing
    // else was left.
    EXPECT_EQ(run_int("cmd160"), 0);
    EXPECT_EQ(ctx->sp, 0);
}

TEST_F(StringCommands, RandomNumbers) {
    // rnd draws two 15-bit values of the shared generator.
    engine.rng.seed(1);
    // A copy predicts the next two draws without advancing the engine's generator. rnd then gives
    // (r1 * 32768 + r2) % 1000.
    Rng copy = engine.rng;
    const int r1 = copy.next(), r2 = copy.next();
    arg(1000);
    EXPECT_EQ(run_int("rnd"), (r1 * 32768 + r2) % 1000);
    // An argument of 0 gives 0.
    arg(0);
    EXPECT_EQ(run_int("rnd"), 0);
    arg(5);
    // srand puts its argument into the generator's state as it is.
    run("srand");
    EXPECT_EQ(engine.rng.state, 5u);
    Rng again;
    again.seed(5);
    // frnd scales one draw: next() * 2.0 / 32768, here with seed 5.
    arg(2.0);
    EXPECT_FLOAT_EQ(run_real("frnd"), float(again.next() * 2.0 / 32768));
}

TEST_F(StringCommands, TypeErrorsAreFatal) {
    // A wrong argument type stops the command with no result. The box text names the argument's
    // role: a number, an integer, the text, the position or the comparison data.
    arg("x");
    EXPECT_EQ(run("abs"), nullptr);
    EXPECT_NE(last_box().find("引数が数値ではありません"), std::string::npos);
    arg(1.5);
    EXPECT_EQ(run("rnd"), nullptr);
    EXPECT_NE(last_box().find("引数が整数になっていません"), std::string::npos);
    arg(5);
    arg(1);
    EXPECT_EQ(run("lefts"), nullptr);
    EXPECT_NE(last_box().find("書き込みデータが文字列でないです"), std::string::npos);
    arg("abc");
    arg(1.0);
    EXPECT_EQ(run("rights"), nullptr);
    EXPECT_NE(last_box().find("位置指定パラメータが異常です"), std::string::npos);
    arg("abc");
    arg(1);
    EXPECT_EQ(run("strstr"), nullptr);
    EXPECT_NE(last_box().find("比較データが文字列でないです"), std::string::npos);
}

TEST_F(StringCommands, AnArgumentThatCannotBeReadStopsTheCommand) {
    // atan2 short of one argument: the getter's report only, no result, and
    // the argument that was there is taken too.
    arg(1.0);
    // Counting boxes beforehand shows the short read adds exactly one.
    const size_t boxes = platform.shown_boxes().size();
    EXPECT_EQ(run("atan2"), nullptr);
    EXPECT_EQ(ctx->sp, 0);
    ASSERT_EQ(platform.shown_boxes().size(), boxes + 1);
    EXPECT_NE(last_box().find("症状：パラメータがたりません"), std::string::npos);

    // An uninitialised variable where abs wants a value: no second report
    // about the value's type.
    engine.shell.quit_flag = 0;
    // Variable 40 exists but none of its slots is set, so reading it is a use of an uninitialised
    // variable.
    vm.global_store.create(vm, 40);
    var(40);
    EXPECT_EQ(run("abs"), nullptr);
    ASSERT_EQ(platform.shown_boxes().size(), boxes + 2);
    // The id is shown in hex: 40 is 0x28.
    EXPECT_NE(last_box().find("未初期化変数(#28[hex])を使用しました"), std::string::npos);
}

}  // namespace
}  // namespace tarv
