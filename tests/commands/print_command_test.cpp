// print and print2 dispatched by the machine: the special frames -2
// (window title) and -1 (a box titled 情報), and drawing into a frame.
#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "common/sjis.h"
#include "runtime/engine.h"
#include "gfx/frame_ops.h"
#include "platforms/headless/headless_platform.h"
#include "screen/font_library.h"
#include "screen/frame_slots.h"
#include "vm/command_set.h"
#include "vm/context.h"
#include "vm/interpreter.h"
#include "vm/value.h"

namespace tarv {
namespace {

// Each test gets a headless engine with script context 0. Arguments go straight onto that
// context's stack. Commands are dispatched by their id after a lookup by name.
class PrintCommand : public ::testing::Test {
  protected:
    // The context is created first because every push writes into ctx. Fonts and draw tables are
    // prepared before any print can draw. Binding the handlers lets dispatch_command reach them by
    // id.
    void SetUp() override {
        ctx = create_context(engine.vm, 0);
        engine.text.fonts = std::make_unique<FontLibrary>(fallback_font_faces());
        build_draw_tables(engine.frames.tables, engine.rng);
        engine.vm_host.bind_commands(command_handlers());
    }
    void TearDown() override { destroy_context(engine.vm, 0); }
    // Values are pushed in order, so the first one ends deepest on the stack. Each value is stored
    // at sp before sp advances.
    void ints(std::initializer_list<int32_t> values) {
        for (int32_t v : values) ctx->stack[size_t(ctx->sp++)] = make_int(engine.vm, v);
    }
    void text(const std::string& s) { ctx->stack[size_t(ctx->sp++)] = make_string(engine.vm, s); }
    // Runs a command through the machine, which pops its arguments first.
    void run(const char* name) {
        // An unknown name gives a null row. ASSERT_NE inside this void helper returns only from
        // run; the test is marked failed but carries on.
        const CommandRow* c = find_command_row(name);
        ASSERT_NE(c, nullptr) << name;
        dispatch_command(engine.vm, *ctx, c->id);
    }

    HeadlessPlatform platform;
    // Members are built in declaration order, so platform must come before the engine that is
    // given it.
    Engine engine{platform};
    ScriptContext* ctx = nullptr;
};

TEST_F(PrintCommand, SpecialFrames) {
    // The frame number comes first and -2 selects the window title. The text is pushed last, after
    // the seven numbers.
    ints({-2, 0, 0, 16, 16, 0xFFFFFF, 0xFF0000});
    text(sjis("題名"));
    run("print");
    EXPECT_EQ(engine.shell.title, sjis("題名"));

    ints({-1, 0, 0, 16, 16, 0xFFFFFF, 0xFF0000});
    text(sjis("お知らせ"));
    run("print");
    // back() needs a non-empty list, so emptiness is checked first.
    ASSERT_FALSE(platform.shown_boxes().empty());
    EXPECT_EQ(platform.shown_boxes().back().title_utf8, "情報");
    EXPECT_EQ(platform.shown_boxes().back().text_utf8, "お知らせ");

    // print2 takes nine numbers before the text, where print takes seven.
    ints({-1, 0, 0, 16, 16, 0xFFFFFF, -1, -1, 0});
    text(sjis("二番目"));
    run("print2");
    ASSERT_FALSE(platform.shown_boxes().empty());
    EXPECT_NE(platform.shown_boxes().back().text_utf8.find("二番目"), std::string::npos);
    // An sp of 0 shows the machine popped all ten arguments.
    EXPECT_EQ(ctx->sp, 0);
}

TEST_F(PrintCommand, TextThatIsNoStringIsWarnedAndSkipped) {
    // Presetting the title lets the test see that a skipped print leaves it unchanged.
    engine.shell.title = "kept";
    ints({-2, 0, 0, 16, 16, 0xFFFFFF, 0xFF0000, 7});  // a number where the text goes
    run("print");
    EXPECT_EQ(engine.shell.title, "kept");
    EXPECT_EQ(ctx->sp, 0);

    // Frame 3 is placed first so print2 has a real target whose pixels can be inspected.
    engine.frames.place(3, create_frame(8, 8, 32, 0));
    ints({3, 0, 0, 16, 16, 0xFFFFFF, -1, -1, 0, 7});
    run("print2");
    const Frame& f = *engine.frames.slots[3];
    // If every pixel still equals the corner pixel, nothing was drawn.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel_colour(f, x, y), pixel_colour(f, 0, 0));
    EXPECT_EQ(ctx->sp, 0);
}

TEST_F(PrintCommand, DrawsIntoAFrame) {
    // With no faces in the font library no glyph can be drawn, so the test is skipped rather than
    // failed.
    if (engine.text.fonts->face_names().empty()) GTEST_SKIP() << "IPA fonts not installed";
    engine.frames.place(3, create_frame(40, 40, 32, 0));
    ints({3, 2, 2, 24, 24, 0xFFFFFF, 0x00FF00});
    text(sjis("漢"));
    run("print");
    const Frame& f = *engine.frames.slots[3];
    int lit = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) lit += pixel_colour(f, x, y) == 0xFFFFFFFFu;
    EXPECT_GT(lit, 30);  // plain renderer: the colour word, alpha made opaque
    EXPECT_EQ(ctx->sp, 0);
}

}  // namespace
}  // namespace tarv
