// The sprite commands run by the machine: each takes exactly its arguments
// off the stack and leaves a result only where it gives one; a command whose
// arguments cannot all be read does not run.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "commands/command_table.h"
#include "runtime/engine.h"
#include "gfx/frame_ops.h"
#include "platforms/headless/headless_platform.h"
#include "screen/frame_slots.h"
#include "vm/args.h"
#include "vm/command_set.h"
#include "vm/context.h"
#include "vm/interpreter.h"
#include "vm/value.h"

namespace tarv {
namespace {

constexpr int32_t kSentinel = 4242;

struct StackRig {
    StackRig() : engine(platform) {
        engine.shell.window_open = true;
        platform.create_window({});
        ctx = create_context(engine.vm, 0);
        ctx->ended = false;
        build_draw_tables(engine.frames.tables, engine.rng);
        engine.vm_host.bind_commands(command_handlers());
    }
    ~StackRig() { destroy_all_frames(engine.screen_view); }

    void dispatch(const char* name) {
        const CommandRow* c = find_command_row(name);
        ASSERT_NE(c, nullptr) << name;
        dispatch_command(engine.vm, *ctx, c->id);
    }
    // Runs `name` over a sentinel; the values left above the sentinel (the
    // result, if any), or {-1} when the sentinel itself was taken.
    std::vector<int32_t> left_over(const char* name, std::initializer_list<int32_t> args) {
        push_int(engine.vm, *ctx, kSentinel);
        for (int32_t a : args) push_int(engine.vm, *ctx, a);
        dispatch(name);
        std::vector<int32_t> above;
        while (ctx->sp > 0) {
            Value* v = nullptr;
            pop_raw(*ctx, v);
            const int32_t i = v && v->type == VT_INT ? v->i : -998;
            pool_release(engine.vm, v);
            if (i == kSentinel && ctx->sp == 0) return above;
            above.insert(above.begin(), i);
        }
        return {-1};
    }
    std::string last_box() const {
        const auto& boxes = platform.shown_boxes();
        return boxes.empty() ? std::string() : boxes.back().text_utf8;
    }

    HeadlessPlatform platform;
    Engine engine;
    ScriptContext* ctx = nullptr;
};

using Ints = std::vector<int32_t>;

TEST(SpriteStack, EachCommandTakesItsArgumentsAndLeavesItsResult) {
    StackRig r;
    EXPECT_EQ(r.left_over("scrinit", {64, 32, 16, 4}), Ints{2});  // the gpu back-end
    EXPECT_EQ(r.left_over("scrinfo", {-6}), Ints{64});
    EXPECT_EQ(r.left_over("scrinfo", {-7}), Ints{32});
    EXPECT_EQ(r.left_over("spget", {}), Ints{0});
    EXPECT_EQ(r.left_over("spset", {0, -1, 1, 2, 3, 4}), Ints{});
    EXPECT_EQ(r.left_over("spmove2", {0, 5, 6}), Ints{});
    EXPECT_EQ(r.left_over("spgroup", {1, 2, 3, 128}), Ints{});
    EXPECT_EQ(r.left_over("spatr", {0, -1, 1, 2, 3}), Ints{});
    EXPECT_EQ(r.left_over("sphit", {-1, 0, 0}), Ints{-1});
    EXPECT_EQ(r.left_over("sp_773", {1, 2}), Ints{});
    EXPECT_EQ(r.left_over("sp_775", {1}), Ints{0});
    EXPECT_EQ(r.left_over("sp_779", {1}), Ints{});
    EXPECT_EQ(r.left_over("spreset", {0}), Ints{});
    EXPECT_TRUE(r.last_box().empty()) << r.last_box();

    // The arguments reach the sprite in the order the script gave them.
    EXPECT_EQ(r.left_over("spget", {}), Ints{0});
    r.left_over("spmove2", {0, 7, 9});
    r.left_over("spatr", {0, 5, 11, 12, 13});
    const Sprite& sp = r.engine.screen.screen->sprites[0];
    EXPECT_EQ(sp.x, 7);
    EXPECT_EQ(sp.y, 9);
    EXPECT_EQ(sp.mask_frame, 5);
    EXPECT_EQ(sp.mask_param1, 11);
    EXPECT_EQ(sp.mask_param3, 13);
    r.left_over("spgroup", {2, 30, 40, 99});
    EXPECT_EQ(r.engine.screen.group_offset_x[2], 30);
    EXPECT_EQ(r.engine.screen.group_offset_y[2], 40);
    EXPECT_EQ(r.engine.screen.group_alpha[2], 99);
}

TEST(SpriteStack, ShortArgumentsStopTheCommand) {
    StackRig r;
    for (int32_t v : {64, 32, 16}) push_int(r.engine.vm, *r.ctx, v);  // one short
    r.dispatch("scrinit");
    EXPECT_EQ(r.ctx->sp, 0);  // what there was is popped, nothing pushed
    EXPECT_EQ(r.engine.screen.screen, nullptr);
    EXPECT_NE(r.last_box().find("パラメータがたりません"), std::string::npos) << r.last_box();
}

}  // namespace
}  // namespace tarv
