// Sprite table, draw list, hit tests and software composition, run through
// the sprite commands as a script would.
#include <gtest/gtest.h>

#include <vector>

#include "commands/frame_rig.h"
#include "gfx/plot.h"
#include "gfx/touch.h"
#include "screen/compose.h"
#include "screen/dirty.h"
#include "screen/gpu_textures.h"
#include "screen/sprite_blend.h"
#include "screen/sprites.h"
#include "screen/update.h"

namespace tarv::frame_test {
namespace {

struct SpriteRig : Rig {
    SpriteRig() { EXPECT_EQ(run("scrinit", {64, 32, 32, 8}), 2); }

    int new_frame(int w, int h, uint32_t colour, int type = 0) {
        int f = run("frame", {w, h, 32, type});
        fill_rect({frame(f), 0, 0}, {w, h}, colour);
        return f;
    }
    int sprite(int f, int x, int y, int priority, int attr = 0, int w = 0, int h = 0) {
        int s = run("spget", {});
        run("spset", {s, f, 0, 0, 0, 0});
        move(s, attr, x, y, w, h, priority);
        return s;
    }
    void move(int s, int attr, int x, int y, int w, int h, int priority, float angle = 0.0f) {
        for (int a : {s, attr, x, y, w, h, priority}) push_int(engine.vm, *ctx, a);
        push_real(engine.vm, *ctx, angle);
        dispatch("spmove");
    }
    std::vector<int> draw_order() {
        std::vector<int> order;
        auto& sprites = engine.screen.screen->sprites;
        for (int i = engine.screen.sprite_list_head; i >= 0; i = sprites[size_t(i)].next)
            order.push_back(i);
        return order;
    }
    // Composes the whole screen and returns pixel (x, y) of the image.
    uint32_t composed(int x, int y) {
        mark_screen_dirty(engine.screen);
        engine.vm.scripts_ran = true;
        update_screen(engine.screen_view);
        return px(engine.screen.screen->image, x, y);
    }
};

TEST(SpriteTable, DrawListKeepsPriorityOrderAndInsertionAmongEquals) {
    SpriteRig r;
    int f = r.new_frame(4, 4, 0xFF0000);
    int a = r.sprite(f, 0, 0, 5), b = r.sprite(f, 0, 0, 5), c = r.sprite(f, 0, 0, 1);
    EXPECT_EQ(r.draw_order(), (std::vector<int>{c, a, b}));
    // The same priority again keeps the place; another one moves behind equals.
    r.move(a, 0, 1, 1, 0, 0, 5);
    EXPECT_EQ(r.draw_order(), (std::vector<int>{c, a, b}));
    r.move(a, 0, 1, 1, 0, 0, 1);
    EXPECT_EQ(r.draw_order(), (std::vector<int>{c, a, b}));
    r.move(c, 0, 1, 1, 0, 0, 7);
    EXPECT_EQ(r.draw_order(), (std::vector<int>{a, b, c}));
    r.move(b, 0, 1, 1, 0, 0, -1);  // hidden: leaves the list
    EXPECT_EQ(r.draw_order(), (std::vector<int>{a, c}));
    r.run("spreset", {a});
    EXPECT_EQ(r.draw_order(), (std::vector<int>{c}));
    EXPECT_EQ(r.run("spget", {}), a);  // lowest free number again
}

TEST(SpriteTable, SizesDefaultToFrameAndSource) {
    SpriteRig r;
    int f = r.new_frame(10, 6, 0);
    int s = r.run("spget", {});
    r.run("spset", {s, f, 1, 2, 0, 0});
    const Sprite& sp = r.engine.screen.screen->sprites[size_t(s)];
    EXPECT_EQ(sp.src_w, 10);
    EXPECT_EQ(sp.src_h, 6);
    r.run("spset", {s, -1, 3, 4, 99, 99});  // negative frame: only the position
    EXPECT_EQ(sp.src_x, 3);
    EXPECT_EQ(sp.src_w, 10);
    r.move(s, 0, 0, 0, 0, -5, 0);
    EXPECT_EQ(sp.w, 10);
    EXPECT_EQ(sp.h, 6);
}

TEST(SpriteTable, HandleChecksAndTableLifetime) {
    Rig bare;
    EXPECT_EQ(bare.run("spget", {}), -1);  // before scrinit: an error, no crash
    EXPECT_NE(bare.last_box().find("スクリーン"), std::string::npos);

    SpriteRig r;
    r.run("spmove2", {-1, 0, 0});
    EXPECT_NE(r.last_box().find("ハンドルが負数です"), std::string::npos);
    r.run("spmove2", {8, 0, 0});
    EXPECT_NE(r.last_box().find("ハンドルが範囲を超えています"), std::string::npos);
    r.run("spmove2", {3, 0, 0});
    EXPECT_NE(r.last_box().find("使用していないスプライト番号です"), std::string::npos);
    // A second scrinit keeps the first table size.
    EXPECT_EQ(r.run("scrinit", {64, 32, 32, 100}), 2);
    EXPECT_EQ(r.engine.screen.screen->sprites.size(), 8u);
}

TEST(SpriteHit, AlphaPixelsAndHighestPriority) {
    SpriteRig r;
    int opaque = r.new_frame(8, 8, 0x00112233);    // no alpha: every pixel hits
    int alpha = r.new_frame(8, 8, 0x00000000, 2);  // alpha frame, all transparent
    set_px(r.frame(alpha), 1, 1, 0xFF00FF00);
    int low = r.sprite(opaque, 0, 0, 3), high = r.sprite(alpha, 0, 0, 9);
    EXPECT_EQ(r.run("sphit", {low, 5, 5}), 3);
    EXPECT_EQ(r.run("sphit", {high, 5, 5}), -1);  // alpha 0 misses inside the rectangle
    EXPECT_EQ(r.run("sphit", {high, 1, 1}), 9);
    EXPECT_EQ(r.run("sphit", {-1, 1, 1}), high);
    EXPECT_EQ(r.run("sphit", {-1, 5, 5}), low);
    EXPECT_EQ(r.run("sphit", {-1, 50, 5}), -1);
    EXPECT_EQ(r.run("sphit", {7, 1, 1}), -1);  // free sprite
}

TEST(SpriteGroups, AlphaHidesAndUnchangedValuesDoNotDirty) {
    SpriteRig r;
    int f = r.new_frame(4, 4, 0xFF0000);
    r.sprite(f, 0, 0, 0, 3 << 4);  // group 3 starts invisible
    EXPECT_EQ(r.composed(1, 1), 0u);
    r.run("spgroup", {3, 0, 0, 255});
    EXPECT_EQ(r.composed(1, 1) & 0xFFFFFF, 0xFF0000u);
    reset_dirty(r.engine.screen);
    r.run("spgroup", {3, 0, 0, 255});
    EXPECT_TRUE(dirty_empty(r.engine.screen));
    r.run("spgroup", {0, 0, 0, 0});  // group 0's alpha scales everyone
    EXPECT_EQ(r.composed(1, 1), 0u);
}

TEST(Composition, EmptyListIsBlackAndWrapDrawsTwice) {
    SpriteRig r;
    EXPECT_EQ(r.composed(3, 3), 0u);
    int bg = r.new_frame(64, 32, 0x000010);
    int f = r.new_frame(20, 4, 0x00FF0000);
    r.sprite(bg, 0, 0, 0);
    r.sprite(f, -10, 0, 1, 1);  // wraps horizontally: at 54 and at -10
    EXPECT_EQ(r.composed(54, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(r.composed(63, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(r.composed(9, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(r.composed(10, 1) & 0xFFFFFF, 0x000010u);
}

TEST(Composition, BlendKindsFollowTheirFormulas) {
    // Additive without alpha: b + (s * a >> 8); with alpha the weighted form.
    EXPECT_EQ(additive_channel(100, 200, 255, 255, false), 255);
    EXPECT_EQ(additive_channel(10, 100, 255, 128, false), 10 + (100 * 128 >> 8));
    EXPECT_EQ(additive_channel(10, 100, 128, 255, true), (100 * 128 / 255 + 10) * 255 / 255);
    // Soft light: a mid-grey source leaves the base nearly as it was:
    // (2 * (19712 - 9817) + 65280) / 256 - 256 = 76.
    EXPECT_EQ(soft_light_channel(77, 128, 255, 255), 76);
    // White over black: (2 * 32385 + 65280) / 256 - 256 = 252.
    EXPECT_EQ(soft_light_channel(0, 255, 255, 255), 252);
    EXPECT_EQ(soft_light_channel(200, 0, 255, 0), 200);

    SpriteRig r;
    int bg = r.new_frame(64, 32, 0x00404040);
    int f = r.new_frame(4, 4, 0x00808080);
    r.sprite(bg, 0, 0, 0);
    int s = r.sprite(f, 2, 2, 1, 1 << 16);
    EXPECT_EQ(r.composed(3, 3), 0xFFBFBFBFu);  // 0x40 + (0x80 * 255 >> 8), alpha byte 255
    r.move(s, 3 << 16, 2, 2, 0, 0, 1);         // kind 3 draws nothing
    EXPECT_EQ(r.composed(3, 3) & 0xFFFFFF, 0x404040u);
}

TEST(Composition, ScaledTranslucentSpriteKeepsTransparentPixels) {
    SpriteRig r;
    int bg = r.new_frame(64, 32, 0x00102030);
    int f = r.new_frame(2, 2, 0x00000000, 2);  // alpha frame, transparent
    set_px(r.frame(f), 0, 0, 0xFFFF0000);
    r.sprite(bg, 0, 0, 0);
    r.sprite(f, 0, 0, 1, 8 | (128 << 8), 4, 4);  // own alpha 128, twice the size
    EXPECT_EQ(r.composed(3, 3) & 0xFFFFFF, 0x102030u);
    uint32_t red = r.composed(0, 0);
    EXPECT_GT((red >> 16) & 0xFF, 0x60u);
    EXPECT_LT((red >> 16) & 0xFF, 0xA0u);
}

TEST(Composition, RotatedSpritesCopyAndOnlyAdditiveOnesBlend) {
    SpriteRig r;
    int bg = r.new_frame(64, 32, 0x00404040);
    int f = r.new_frame(16, 16, 0x00808080);
    r.sprite(bg, 0, 0, 0);
    int s = r.sprite(f, 10, 8, 1, 8 | (128 << 8));
    r.move(s, 8 | (128 << 8), 10, 8, 0, 0, 1, 0.001f);  // kind 0: opaque copy
    EXPECT_EQ(r.composed(18, 16) & 0xFFFFFF, 0x808080u);
    r.move(s, (1 << 16) | 8 | (128 << 8), 10, 8, 0, 0, 1, 0.001f);  // kind 1: opacity 128
    EXPECT_EQ(r.composed(18, 16) & 0xFFFFFF, 0x606060u);            // 0x40 + (0x40 * 128 >> 8)
}

TEST(Composition, MaskedSpritesMixThroughTheMaskAtAnySize) {
    SpriteRig r;
    int bg = r.new_frame(64, 32, 0x00102030);
    int f = r.new_frame(2, 2, 0x00F0E0D0);
    int m = r.run("frame", {2, 2, 8, 0});
    set_px(r.frame(m), 0, 0, 255);  // left column shows the sprite, right the screen
    set_px(r.frame(m), 0, 1, 255);
    r.sprite(bg, 0, 0, 0);
    int s = r.sprite(f, 4, 4, 1);
    r.run("spatr", {s, m, 0, 0, 1});
    // Each byte (sprite * w + screen * (255 - w)) >> 8 with w = 255 or 0.
    EXPECT_EQ(r.composed(4, 4) & 0xFFFFFF, 0xEFDFCFu);
    EXPECT_EQ(r.composed(5, 4) & 0xFFFFFF, 0x0F1F2Fu);
    r.move(s, 0, 4, 4, 4, 4, 1);  // twice the size: both rectangles stretch
    EXPECT_EQ(r.composed(5, 7) & 0xFFFFFF, 0xEFDFCFu);
    EXPECT_EQ(r.composed(6, 4) & 0xFFFFFF, 0x0F1F2Fu);
}

TEST(Composition, RasterWaveShiftsTheBackgroundLinesFromFirstToEnd) {
    SpriteRig r;
    int bg = r.new_frame(64, 32, 0x00123456);
    r.sprite(bg, 0, 0, 0);
    // Time speeds 0 and line step 1: line i moves by trunc(1000 * sin(i)),
    // far off the 64-pixel screen for every line from 4 to 7.
    for (int v : {1000, 4, 8}) push_int(r.engine.vm, *r.ctx, v);
    for (float v : {0.0f, 0.0f, 1.0f}) push_real(r.engine.vm, *r.ctx, v);
    r.dispatch("spwave");
    EXPECT_EQ(r.composed(10, 3) & 0xFFFFFF, 0x123456u);
    for (int y = 4; y < 8; ++y) EXPECT_EQ(r.composed(10, y), 0u) << y;
    EXPECT_EQ(r.composed(10, 8) & 0xFFFFFF, 0x123456u);
}

TEST(Composition, DirtyRectangleOnlyMatchesWholeScreen) {
    SpriteRig r;
    int bg = r.new_frame(64, 32, 0x00203040);
    int f = r.new_frame(6, 6, 0x00FFFFFF);
    r.sprite(bg, 0, 0, 0);
    int s = r.sprite(f, 5, 5, 1);
    r.composed(0, 0);
    // Move the sprite: only its old and new areas are recomposed.
    reset_dirty(r.engine.screen);
    r.run("spmove2", {s, 30, 10});
    r.engine.vm.scripts_ran = true;
    update_screen(r.engine.screen_view);
    int w = 0, h = 0;
    std::vector<uint32_t> partial = r.platform.presented_image(w, h);
    ASSERT_EQ(w, 64);
    r.composed(0, 0);
    std::vector<uint32_t> whole = r.platform.presented_image(w, h);
    EXPECT_EQ(partial, whole);
}

TEST(Composition, FrameTouchedWidensDirtyThroughScaledSprite) {
    SpriteRig r;
    int f = r.new_frame(10, 10, 0);
    r.sprite(f, 20, 4, 0, 0, 20, 20);  // shown twice its size
    reset_dirty(r.engine.screen);
    TouchReport at;
    at.add(5, 5);
    mark_touched(r.frame(f), at);
    pull_frame_touches(r.engine.screen_view);
    EXPECT_EQ(r.engine.screen.dirty_left, 30);
    EXPECT_EQ(r.engine.screen.dirty_top, 14);
    TouchReport outside;
    outside.add(50, -3);  // clamped into the source
    mark_touched(r.frame(f), outside);
    pull_frame_touches(r.engine.screen_view);
    EXPECT_EQ(r.engine.screen.dirty_right, 20 + 9 * 20 / 10);
    EXPECT_EQ(r.engine.screen.dirty_top, 4);
}

TEST(Composition, PullReachesFramesInHighSlotsAfterLowOnesGo) {
    SpriteRig r;
    // Fill slots up to a high one, then free the low ones: the pull must
    // still look as far as the highest slot ever filled.
    int high = -1;
    std::vector<int> low;
    for (int i = 0; i < 40; ++i) {
        high = r.new_frame(4, 4, 0);
        if (i < 39) low.push_back(high);
    }
    for (int n : low) r.run("killframe", {n});
    int s = r.sprite(high, 10, 10, 0, 0, 4, 4);
    r.run("spset", {s, high, 0, 0, 4, 4});
    r.composed(0, 0);
    reset_dirty(r.engine.screen);
    r.run("pset", {high, 2, 1, 0x00FF00});
    r.engine.vm.scripts_ran = false;
    update_screen(r.engine.screen_view);
    EXPECT_EQ(r.engine.screen.dirty_left, 12);
    EXPECT_EQ(r.engine.screen.dirty_top, 11);
    EXPECT_TRUE(r.frame(high).touched.empty());
}

TEST(Composition, UpdatePassPullsDrawnRectanglesThroughSprites) {
    SpriteRig r;
    // A 10x8 frame shown at 25x4 (scaled up in x, down in y), source from (2, 2).
    int f = r.new_frame(10, 8, 0);
    int s = r.sprite(f, 3, 6, 0, 0, 25, 4);
    r.run("spset", {s, f, 2, 2, 5, 4});
    int hidden = r.new_frame(4, 4, 0);  // drawn, but shown by no sprite
    r.composed(0, 0);
    reset_dirty(r.engine.screen);
    // Drawing alone leaves the screen's rectangle alone; the frame keeps it.
    r.run("full", {f, 3, 3, 2, 2, 0x123456});
    r.run("pset", {hidden, 1, 1, 0x654321});
    EXPECT_TRUE(dirty_empty(r.engine.screen));
    EXPECT_FALSE(r.frame(f).touched.empty());
    EXPECT_EQ(r.frame(f).touched.x0, 3);
    EXPECT_EQ(r.frame(f).touched.y1, 5);
    // One pass that stops before composing (nothing ran) still pulls.
    r.engine.vm.scripts_ran = false;
    update_screen(r.engine.screen_view);
    // Corners (3, 3) and (5, 5) in the source (2, 2, 5, 4): (1, 1) and (3, 3),
    // then x * 25 / 5 and y * 4 / 4, plus the position (3, 6).
    EXPECT_EQ(r.engine.screen.dirty_left, 3 + 1 * 25 / 5);
    EXPECT_EQ(r.engine.screen.dirty_right, 3 + 3 * 25 / 5);
    EXPECT_EQ(r.engine.screen.dirty_top, 6 + 1);
    EXPECT_EQ(r.engine.screen.dirty_bottom, 6 + 3);
    EXPECT_TRUE(r.frame(f).touched.empty());
    EXPECT_TRUE(r.frame(hidden).touched.empty());
    // A second pass adds nothing.
    reset_dirty(r.engine.screen);
    update_screen(r.engine.screen_view);
    EXPECT_TRUE(dirty_empty(r.engine.screen));
}

TEST(Composition, DrawingBeforeASpriteChangeMapsThroughTheOldPlacement) {
    SpriteRig r;
    int f = r.new_frame(8, 8, 0);
    int s = r.sprite(f, 10, 10, 1);
    r.composed(0, 0);
    reset_dirty(r.engine.screen);
    r.run("pset", {f, 2, 3, 0x00FFFFFF});
    // Hidden in place: the sprite's own area is not marked, but the pixel
    // drawn while it showed still is, where it was shown.
    r.move(s, 0, 10, 10, 8, 8, -1);
    EXPECT_EQ(r.engine.screen.dirty_left, 12);
    EXPECT_EQ(r.engine.screen.dirty_right, 12);
    EXPECT_EQ(r.engine.screen.dirty_top, 13);
    EXPECT_EQ(r.engine.screen.dirty_bottom, 13);
    EXPECT_TRUE(r.frame(f).touched.empty());
    // Drawing into the hidden frame no longer reaches the screen.
    r.run("pset", {f, 6, 6, 0x00FFFFFF});
    r.engine.vm.scripts_ran = false;
    update_screen(r.engine.screen_view);
    EXPECT_EQ(r.engine.screen.dirty_right, 12);
    EXPECT_EQ(r.engine.screen.dirty_bottom, 13);
}

TEST(Composition, DrawingWhileHiddenThenShownComposesTheSameAsWhole) {
    SpriteRig r;
    int bg = r.new_frame(64, 32, 0x00203040);
    int f = r.new_frame(8, 8, 0x00FFFFFF);
    r.sprite(bg, 0, 0, 0);
    r.sprite(f, 10, 5, 1, 0, 16, 16);
    r.composed(0, 0);
    // Draw through commands, then let one ordinary pass present only what
    // the pull made dirty: it must equal a whole-screen composition.
    r.run("line", {f, 0, 7, 7, 0, 0x00FF0000});
    r.run("full", {bg, 40, 20, 6, 6, 0x0000FF00});
    r.engine.vm.scripts_ran = true;
    update_screen(r.engine.screen_view);
    int w = 0, h = 0;
    std::vector<uint32_t> partial = r.platform.presented_image(w, h);
    r.composed(0, 0);
    EXPECT_EQ(partial, r.platform.presented_image(w, h));
}

TEST(DrawList, WalkStopsOnLoopsAndWhenAsked) {
    SpriteRig r;
    int f = r.new_frame(4, 4, 0);
    int a = r.sprite(f, 0, 0, 1), b = r.sprite(f, 0, 0, 2), c = r.sprite(f, 0, 0, 3);
    std::vector<int> seen;
    auto record = [&](int i, const Sprite&) {
        seen.push_back(i);
        return true;
    };
    EXPECT_EQ(walk_draw_list(r.engine.screen, record), WalkEnd::end);
    EXPECT_EQ(seen, (std::vector<int>{a, b, c}));
    seen.clear();
    EXPECT_EQ(walk_draw_list(r.engine.screen, [&](int i, const Sprite&) { return i != b; }),
              WalkEnd::stopped);
    // A sprite linked to itself is visited once.
    auto& sprites = r.engine.screen.screen->sprites;
    sprites[size_t(b)].next = b;
    EXPECT_EQ(walk_draw_list(r.engine.screen, record), WalkEnd::loop);
    EXPECT_EQ(seen, (std::vector<int>{a, b}));
    // A longer cycle ends after one more visit than the table holds.
    sprites[size_t(b)].next = c;
    sprites[size_t(c)].next = a;
    seen.clear();
    EXPECT_EQ(walk_draw_list(r.engine.screen, record), WalkEnd::loop);
    EXPECT_EQ(seen.size(), sprites.size() + 1);
    // The pull reports the loop in the title once something was drawn.
    r.engine.shell.title.clear();
    r.run("pset", {f, 0, 0, 1});
    pull_frame_touches(r.engine.screen_view);
    EXPECT_EQ(r.engine.shell.title, sjis("スプライトリンクがループしています"));
    EXPECT_TRUE(r.frame(f).touched.empty());
    sprites[size_t(c)].next = -1;
}

TEST(GpuTextures, PowerOfTwoSizesAndTexelRules) {
    EXPECT_EQ(texture_side(600, 8192), 1024);
    EXPECT_EQ(texture_side(600, 512), 512);
    EXPECT_EQ(texture_side(1, 512), 1);
    auto f = create_frame(2, 1, 32, 0);
    uint32_t* p = reinterpret_cast<uint32_t*>(f->pixels);
    p[0] = 0x0000FF00;  // pure green without alpha: transparent
    p[1] = 0x00123456;
    std::vector<uint32_t> t;
    frame_to_texels(*f, 0, 2, 1, t);
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(t[1], 0xFF123456u);
    auto m = create_frame(2, 1, 8, 0);
    m->pixels[0] = 250;
    frame_to_texels(*m, 10, 2, 1, t);  // alpha add wraps modulo 256
    EXPECT_EQ(t[0], 4u << 24);
}

}  // namespace
}  // namespace tarv::frame_test
