// The settings dialog's choices: what opens selected and enabled, keys and
// clicks, and what "ゲーム開始" writes back.
#include "runtime/settings_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "runtime/engine.h"
#include "gfx/frame_ops.h"
#include "screen/font_library.h"
#include "platforms/headless/headless_platform.h"
#include "runtime/input.h"

namespace tarv {
namespace {

using M = SettingsDialogModel;

PlatformEvent key(int code) {
    PlatformEvent e;
    e.type = PlatformEvent::Type::key_down;
    e.vk = code;
    return e;
}

// It aims at the centre of the area, so the click lands inside whatever edge rule contains() uses.
PlatformEvent click(const M::Area& a) {
    PlatformEvent e;
    e.type = PlatformEvent::Type::mouse_down;
    e.x = a.x + a.w / 2;
    e.y = a.y + a.h / 2;
    return e;
}

// Version 0x40009 with revision 904 is recent enough that the model opens on Direct3D. The second
// argument 1 opens the MMX box ticked.
TEST(SettingsDialog, OpensOnTheSettingsAndAppliesTheChoice) {
    Settings s;
    s.dx_version = 0x40009;
    s.dx_revision = 904;
    M m(s, 1);
    EXPECT_EQ(m.choice, M::direct3d);
    EXPECT_TRUE(m.mmx);
    EXPECT_EQ(m.handle(key(vk::down)), M::open);
    EXPECT_EQ(m.choice, M::directdraw);
    // Space toggles the MMX box and keeps the dialog open. Enter is what returns start.
    EXPECT_EQ(m.handle(key(vk::space)), M::open);
    EXPECT_FALSE(m.mmx);
    EXPECT_EQ(m.handle(key(vk::enter)), M::start);
    int32_t simd = 1;
    // apply writes the choice into the settings and the box into simd. Choosing DirectDraw gives
    // dx_mode 1 with d3d_flag 0.
    m.apply(s, simd);
    EXPECT_EQ(s.dx_mode, 1);
    EXPECT_EQ(s.d3d_flag, 0);  // DirectDraw holds
    EXPECT_EQ(simd, 0);

    // A new model built from the applied settings opens on DirectDraw, so the choice survives the
    // round trip through Settings.
    M again(s, 0);
    EXPECT_EQ(again.choice, M::directdraw);
    again.handle(click(again.rows[M::no_directx]));
    EXPECT_EQ(again.handle(click(again.start_button)), M::start);
    again.apply(s, simd);
    EXPECT_EQ(s.dx_mode, 0);
    // Each M(s, 0) is a fresh model. The quit button of one is clicked on another, which works
    // because the layout depends only on the settings.
    EXPECT_EQ(M(s, 0).handle(click(M(s, 0).quit_button)), M::quit);
    PlatformEvent close;
    close.type = PlatformEvent::Type::close_request;
    EXPECT_EQ(M(s, 0).handle(close), M::quit);
    EXPECT_EQ(M(s, 0).handle(key(vk::escape)), M::quit);
}

// Revision 902 is too old for Direct3D, so the constructor itself writes d3d_flag 0 into the
// settings it was given.
TEST(SettingsDialog, OldRevisionDisablesDirect3D) {
    Settings s;
    s.dx_version = 0x40009;
    s.dx_revision = 902;
    M m(s, 0);
    EXPECT_EQ(s.d3d_flag, 0);
    EXPECT_EQ(m.choice, M::directdraw);
    EXPECT_FALSE(m.enabled(M::direct3d));
    // Neither the Up key nor a click on the disabled row can move the choice onto Direct3D.
    m.handle(key(vk::up));
    m.handle(click(m.rows[M::direct3d]));
    EXPECT_EQ(m.choice, M::directdraw);

    Settings unknown;  // no version at all counts as recent
    EXPECT_TRUE(M(unknown, 0).enabled(M::direct3d));

    Settings old;
    // With version 0x40005 the constructor sets dx_mode to -1 and disables the no-DirectX row too.
    old.dx_version = 0x40005;
    M o(old, 0);
    EXPECT_EQ(old.dx_mode, -1);
    EXPECT_FALSE(o.enabled(M::no_directx));
    int32_t simd = 0;
    // simd came in as 0, so the box opened unticked. One click ticks it, and apply gives 1.
    o.handle(click(o.mmx_box));
    o.apply(old, simd);
    EXPECT_EQ(old.dx_mode, -1);  // nothing could be chosen
    EXPECT_EQ(simd, 1);
}

TEST(SettingsDialog, Paints) {
    HeadlessPlatform platform;
    Engine engine(platform);
    Settings s;
    // With default Settings the model opens on row 0, which is why the selection mark is sampled
    // there.
    M m(s, 1);
    auto frame = create_frame(640, 480, 32, 0);
    ASSERT_TRUE(frame);
    paint_settings_dialog(engine.screen_view, engine.shell, m, *frame);
    uint32_t corner = 0, panel = 0, mark = 0;
    // memcpy reads each 32-bit pixel without assuming the pixel address is aligned for uint32_t.
    std::memcpy(&corner, pixel_address(*frame, 1, 1), 4);
    std::memcpy(&panel, pixel_address(*frame, m.panel.x + 5, m.panel.y + 40), 4);
    std::memcpy(&mark, pixel_address(*frame, m.rows[0].x + 10, m.rows[0].y + 13), 4);
    EXPECT_EQ(corner, 0xFFF4F0E8u);  // background between hatch lines
    EXPECT_EQ(panel, 0xFFFFFFFFu);
    EXPECT_EQ(mark, 0xFF3060C0u);  // the selected choice
}

// The English words replace the Japanese in the same places: every pixel
// that differs lies in the heading or in a row, a box or a button the
// clicks go to.
TEST(SettingsDialog, EnglishWordsStayInTheirBoxes) {
    HeadlessPlatform platform;
    Engine engine(platform);
    Settings s;
    M m(s, 1);
    auto japanese = create_frame(640, 480, 32, 0), english = create_frame(640, 480, 32, 0);
    ASSERT_TRUE(japanese && english);
    paint_settings_dialog(engine.screen_view, engine.shell, m, *japanese);
    // The Japanese frame is painted before this check, so painting still runs even when there are
    // no fonts to compare against.
    if (engine.text.fonts->face_names().empty()) GTEST_SKIP() << "no fonts installed";
    engine.shell.english = true;
    paint_settings_dialog(engine.screen_view, engine.shell, m, *english);

    // The heading is the strip of the panel above the first row.
    const M::Area heading{m.panel.x, m.panel.y, m.panel.w, m.rows[0].y - m.panel.y};
    const M::Area boxes[] = {heading,   m.rows[0],      m.rows[1],    m.rows[2],
                             m.mmx_box, m.start_button, m.quit_button};
    int changed = 0, outside = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (std::memcmp(pixel_address(*japanese, x, y), pixel_address(*english, x, y), 4) == 0)
                continue;
            ++changed;
            if (std::none_of(std::begin(boxes), std::end(boxes),
                             [&](const M::Area& a) { return a.contains(x, y); }))
                ++outside;
        }
    }
    // Requiring some changed pixels keeps the outside count of 0 from passing when English drew
    // nothing new.
    EXPECT_GT(changed, 0);
    EXPECT_EQ(outside, 0);

    // A UTF-8 game's dialog shows the same Japanese words as a Shift_JIS game's.
    engine.shell.english = false;
    // Only the game text's encoding changes here. The dialog must come out byte for byte the same
    // as the Shift_JIS frame.
    engine.text.encoding = TextEncoding::utf8;
    auto utf8_game = create_frame(640, 480, 32, 0);
    ASSERT_TRUE(utf8_game);
    paint_settings_dialog(engine.screen_view, engine.shell, m, *utf8_game);
    EXPECT_EQ(std::memcmp(utf8_game->pixels, japanese->pixels, size_t(640 * 480 * 4)), 0);
}

}  // namespace
}  // namespace tarv
