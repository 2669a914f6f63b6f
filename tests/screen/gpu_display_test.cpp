// The display back-ends driven headless: the gpu back-end against a device
// that records what it is asked to do, and its picture against the software
// back-end's.
#include "screen/gpu_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "commands/command_table.h"
#include "vm/args.h"
#include "runtime/engine.h"
#include "gfx/frame_ops.h"
#include "gfx/plot.h"
#include "gfx/touch.h"
#include "recording_gpu.h"
#include "screen/display.h"
#include "screen/frame_slots.h"
#include "screen/software_display.h"
#include "screen/sprites.h"
#include "screen/update.h"
#include "commands/command_table.h"
#include "vm/args.h"
#include "vm/command_set.h"
#include "vm/context.h"
#include "vm/interpreter.h"
#include "vm/value.h"

namespace tarv::gpu_test {
namespace {

constexpr int kWidth = 64, kHeight = 32;

// An engine on the recording platform with a 64 x 32 screen of 8 sprites,
// on the gpu back-end or the software one.
struct DisplayRig {
    explicit DisplayRig(bool gpu = true) : engine(platform) {
        engine.vm_host.bind_commands(command_handlers());
        platform.create_window({});
        engine.shell.window_open = true;
        ctx = create_context(engine.vm, 0);
        ctx->ended = false;
        build_draw_tables(engine.frames.tables, engine.rng);
        engine.vm_host.bind_commands(command_handlers());
        display_select(engine.screen_view, true, gpu);
        EXPECT_EQ(run("scrinit", {kWidth, kHeight, 32, 8}), gpu ? 2 : 1);
    }
    ~DisplayRig() { destroy_all_frames(engine.screen_view); }

    int run(const char* name, std::initializer_list<int32_t> args) {
        for (int32_t a : args) push_int(engine.vm, *ctx, a);
        const int32_t sp = ctx->sp;
        dispatch(name);
        if (ctx->sp < sp - int32_t(args.size()) + 1) return -999;
        Value* v = nullptr;
        pop_raw(*ctx, v);
        const int32_t r = v && v->type == VT_INT ? v->i : -998;
        pool_release(engine.vm, v);
        return r;
    }
    // Fills a rectangle of frame `f` and marks it touched, as the fill command does.
    void fill(int f, int x, int y, int w, int h, uint32_t colour) {
        TouchReport report;
        fill_rect({frame(f), x, y}, {w, h}, colour, &report);
        mark_touched(frame(f), report);
    }
    int new_frame(int w, int h, uint32_t colour, int type = 0) {
        const int f = run("frame", {w, h, 32, type});
        fill(f, 0, 0, w, h, colour);
        return f;
    }
    int sprite(int f, int x, int y, int priority, int attr = 0) {
        const int s = run("spget", {});
        run("spset", {s, f, 0, 0, 0, 0});
        for (int a : {s, attr, x, y, 0, 0, priority}) push_int(engine.vm, *ctx, a);
        push_real(engine.vm, *ctx, 0.0f);
        dispatch("spmove");
        return s;
    }
    // Runs a command through the machine, which pops its arguments first.
    void dispatch(const char* name) {
        const CommandRow* c = find_command_row(name);
        EXPECT_NE(c, nullptr) << name;
        if (c) dispatch_command(engine.vm, *ctx, c->id);
    }
    // One screen update with the whole screen to redraw.
    void pass() {
        mark_screen_dirty(engine.screen);
        engine.vm.scripts_ran = true;
        update_screen(engine.screen_view);
    }
    Frame& frame(int number) { return *engine.frames.at(number); }
    int texture_of(int number) {
        return static_cast<GpuDisplay&>(*engine.screen.display).textures().handle(frame(number));
    }
    RecordingGpuDevice& device() { return platform.device; }

    GpuTestPlatform platform;
    Engine engine;
    ScriptContext* ctx = nullptr;
};

uint32_t rgb(uint32_t c) {
    return c & 0x00FFFFFFu;
}

// Largest difference of the three colour channels.
int channel_distance(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    }
    return most;
}

TEST(GpuDisplay, TexturesAreUploadedOnceAndAgainOnlyForRedrawnFrames) {
    DisplayRig r;
    ASSERT_EQ(r.engine.screen.display->kind(), Backend::gpu);
    const int back = r.new_frame(kWidth, kHeight, 0x102030);
    const int front = r.new_frame(8, 8, 0x405060);
    r.sprite(back, 0, 0, 0);
    r.sprite(front, 4, 4, 1);
    r.pass();
    RecordingGpuDevice& d = r.device();
    EXPECT_EQ(d.created.size(), 2u);
    EXPECT_EQ(d.updated.size(), 2u);
    ASSERT_EQ(d.draws.size(), 2u);
    EXPECT_EQ(d.draws[0].handle, r.texture_of(back));  // draw-list order
    EXPECT_EQ(d.draws[1].handle, r.texture_of(front));
    EXPECT_EQ(d.textures[r.texture_of(back)].width, 64);
    EXPECT_EQ(d.textures[r.texture_of(front)].width, 8);
    EXPECT_FALSE(r.frame(back).dirty);  // the upload took the change

    d.clear_log();
    r.fill(front, 0, 0, 2, 2, 0xFFFFFF);
    r.pass();
    EXPECT_TRUE(d.created.empty());
    EXPECT_EQ(d.updated, std::vector<int>{r.texture_of(front)});
    EXPECT_EQ(d.draws.size(), 2u);
    EXPECT_EQ(d.textures[r.texture_of(front)].texels[0], 0xFFFFFFFFu);

    d.clear_log();
    r.pass();  // nothing drawn into any frame: no upload at all
    EXPECT_TRUE(d.updated.empty());
    EXPECT_EQ(d.scenes_begun, 1);
    EXPECT_EQ(d.scenes_ended, 1);
}

TEST(GpuDisplay, FramesWhosePixelsGoAwayLoseTheirTextures) {
    DisplayRig r;
    const int a = r.new_frame(8, 8, 0x112233), b = r.new_frame(8, 8, 0x445566);
    r.sprite(a, 0, 0, 0);
    r.sprite(b, 8, 0, 1);
    r.pass();
    RecordingGpuDevice& d = r.device();
    const int texture_a = r.texture_of(a);
    d.clear_log();
    r.run("killframe", {a});
    EXPECT_EQ(d.destroyed, std::vector<int>{texture_a});
    EXPECT_EQ(d.textures.size(), 1u);
    r.pass();  // the sprite of the gone frame draws nothing
    ASSERT_EQ(d.draws.size(), 1u);
    EXPECT_EQ(d.draws[0].handle, r.texture_of(b));

    // New pixels for the same record: a new texture at the next pass.
    const int texture_b = r.texture_of(b);
    d.clear_log();
    ASSERT_TRUE(reallocate_pixels(r.engine.frames, r.frame(b)));
    EXPECT_EQ(d.destroyed, std::vector<int>{texture_b});
    EXPECT_EQ(r.texture_of(b), 0);
    r.pass();
    EXPECT_EQ(d.created.size(), 1u);
    EXPECT_EQ(d.updated, d.created);

    // Shut-down destroys the rest, and nothing is left on the device.
    destroy_all_frames(r.engine.screen_view);
    EXPECT_TRUE(d.textures.empty());
}

TEST(GpuDisplay, BlendKindsPickTheDeviceBlend) {
    DisplayRig r;
    const int f = r.new_frame(4, 4, 0x808080);
    r.sprite(f, 0, 0, 0, 0 << 16);
    r.sprite(f, 4, 0, 1, 1 << 16);
    r.sprite(f, 8, 0, 2, 8 << 16);
    r.sprite(f, 12, 0, 3, 7 << 16);  // soft light: not drawn on the device
    r.sprite(f, 16, 0, 4, 3 << 16);  // unknown kind: never drawn
    r.pass();
    const auto& draws = r.device().draws;
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].blend, GpuBlend::alpha);
    EXPECT_EQ(draws[1].blend, GpuBlend::add);
    EXPECT_EQ(draws[2].blend, GpuBlend::add);
    EXPECT_EQ(r.device().created.size(), 1u);  // one frame, one texture
    // The opacity reaches the device as the vertex alpha.
    const int half = r.sprite(f, 20, 0, 5, 8 | 0x80 << 8);
    r.pass();
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[3].vertices[0].colour, 0x80FFFFFFu);
    EXPECT_EQ(draws[3].vertices[0].x, 20.0f);
    (void)half;
}

TEST(GpuDisplay, EmptyScreenIsClearedAndCleanScreenIsLeftAlone) {
    DisplayRig r;
    r.pass();
    RecordingGpuDevice& d = r.device();
    EXPECT_EQ(d.scenes_begun, 1);
    EXPECT_EQ(d.scenes_ended, 1);
    EXPECT_EQ(d.clear_colour, 0xFF000000u);
    EXPECT_TRUE(d.draws.empty());
    EXPECT_TRUE(dirty_empty(r.engine.screen));  // the device presented the scene

    d.clear_log();
    r.engine.vm.scripts_ran = true;
    update_screen(r.engine.screen_view);  // nothing dirty: no scene
    EXPECT_EQ(d.scenes_begun, 0);
}

TEST(GpuDisplay, LostTexturesAreMadeAgainFromTheFrames) {
    DisplayRig r;
    const int f = r.new_frame(8, 8, 0x00FF00);  // pure green: transparent texels
    r.sprite(f, 0, 0, 0);
    r.pass();
    RecordingGpuDevice& d = r.device();
    const int before = r.texture_of(f);
    d.clear_log();
    d.reset_pending = true;
    r.pass();
    EXPECT_EQ(d.destroyed, std::vector<int>{before});
    ASSERT_EQ(d.created.size(), 1u);
    EXPECT_EQ(d.updated, d.created);
    EXPECT_EQ(d.textures[d.created[0]].texels[0], 0u);
}

TEST(GpuDisplay, WithoutADeviceItComposesAndPresentsInSoftware) {
    DisplayRig r;
    r.platform.has_device = false;
    const int f = r.new_frame(8, 8, 0x123456);
    r.sprite(f, 2, 2, 0);
    r.pass();
    EXPECT_TRUE(r.device().created.empty());
    int w = 0, h = 0;
    const std::vector<uint32_t>& shown = r.platform.presented_image(w, h);
    ASSERT_EQ(w, kWidth);
    EXPECT_EQ(shown[size_t(3 * kWidth + 3)], 0xFF123456u);
    EXPECT_EQ(shown[0], 0xFF000000u);
}

// The same scene through both back-ends: where both paths define the result
// (same-size sprites, opaque or fully transparent texels, full-opacity
// additive sprites) the pictures agree, the software additive blend
// rounding down by at most one step.
TEST(GpuDisplay, PictureMatchesTheSoftwarePath) {
    auto build = [](DisplayRig& r) {
        const int back = r.new_frame(kWidth, kHeight, 0x203040);
        const int box = r.new_frame(10, 6, 0x00A0B0C0 | 0xFF000000, 2);
        r.fill(box, 2, 2, 3, 2, 0x00000000);  // a transparent hole
        const int glow = r.new_frame(6, 6, 0x101010);
        r.sprite(back, 0, 0, 0);
        r.sprite(box, 5, 3, 1);
        r.sprite(glow, 30, 10, 2, 1 << 16);
        r.sprite(box, 58, 28, 3);  // partly outside the screen
        r.pass();
    };
    DisplayRig gpu(true), software(false);
    ASSERT_EQ(software.engine.screen.display->kind(), Backend::software);
    build(gpu);
    build(software);
    int w = 0, h = 0;
    const std::vector<uint32_t> expected = software.platform.presented_image(w, h);
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    const std::vector<uint32_t> drawn = gpu.device().picture(kWidth, kHeight);
    int differences = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (channel_distance(drawn[i], expected[i]) > 1 && ++differences < 5) {
            ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth << ": gpu " << std::hex
                          << drawn[i] << " software " << expected[i];
        }
    }
    EXPECT_EQ(differences, 0);
    for (size_t i : {size_t(6 * kWidth + 8), size_t(4 * kWidth + 6), size_t(30 * kWidth + 60)}) {
        EXPECT_EQ(rgb(drawn[i]), rgb(expected[i])) << i;  // normal kind: exact
    }
    EXPECT_EQ(rgb(drawn[size_t(6 * kWidth + 8)]), 0x203040u);  // through the hole
    EXPECT_EQ(rgb(drawn[size_t(4 * kWidth + 6)]), 0xA0B0C0u);
    EXPECT_EQ(rgb(drawn[size_t(12 * kWidth + 32)]), 0x304050u);  // additive
    EXPECT_EQ(static_cast<SoftwareDisplay&>(*software.engine.screen.display).presents(), 1u);
}

}  // namespace
}  // namespace tarv::gpu_test
