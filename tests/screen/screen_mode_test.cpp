// Window and full-screen modes: the display-mode search and centring, the
// requests from scripts, the window procedure and scrinit, the failures the
// player is told about, and the settings file's window line.
#include "screen/screen_mode.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/png.h"
#include "common/sjis.h"
#include "runtime/engine.h"
#include "platforms/headless/headless_platform.h"
#include "screen/display.h"
#include "screen/screen_create.h"
#include "runtime/settings.h"
#include "runtime/window_events.h"

namespace tarv {
namespace {

using Modes = std::vector<DisplayMode>;

TEST(ModeSearch, TakesTheSmallestModeThatHoldsTheScreen) {
    const Modes offered{{640, 480, 32}, {800, 600, 32}, {1024, 768, 32}};
    // Worked example: 640 x 480 is listed and is the smallest that fits; when only 800 x 600 and
    // larger are offered, 800 x 600 wins, giving offsets (800 - 640) / 2 = 80 and (600 - 480) / 2
    // = 60.
    auto m = find_display_mode(offered, 640, 480, 32);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->width, 640);
    EXPECT_EQ(m->height, 480);
    // Displays often list the largest first.
    m = find_display_mode({{1024, 768, 32}, {800, 600, 32}, {640, 480, 32}}, 640, 480, 32);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->width, 640);
    m = find_display_mode({{800, 600, 32}, {1024, 768, 32}}, 640, 480, 32);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->width, 800);
    EXPECT_EQ(centring_offset(800, 640), 80);
    EXPECT_EQ(centring_offset(600, 480), 60);
    EXPECT_EQ(centring_offset(640, 640), 0);
    EXPECT_EQ(centring_offset(601, 480), 60);  // halves round down
    EXPECT_EQ(centring_offset(320, 640), 0);   // no room is no offset, never a wrapped one
}

TEST(ModeSearch, DepthDecidesOnlyBetweenLaterModes) {
    // The first fitting mode is taken whatever its depth ...
    auto m = find_display_mode({{800, 600, 16}, {1024, 768, 32}}, 640, 480, 32);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->bits, 16);
    // ... a smaller one replaces it only at the wanted depth ...
    m = find_display_mode({{1024, 768, 32}, {800, 600, 16}}, 640, 480, 32);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->width, 1024);
    // ... and among equals the last one listed wins.
    m = find_display_mode({{1024, 768, 32}, {800, 600, 32}, {800, 600, 32}, {800, 600, 16}}, 640,
                          480, 32);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->width, 800);
    EXPECT_EQ(m->bits, 32);
    // Neither mode holds 640 x 480 (400 rows are too few), and an empty list offers nothing, so
    // both searches find no mode.
    EXPECT_FALSE(find_display_mode({{320, 240, 32}, {640, 400, 32}}, 640, 480, 32));
    EXPECT_FALSE(find_display_mode({}, 640, 480, 32));
}

TEST(WindowPlace, CentresInTheUsableAreaOrOnTheVirtualScreen) {
    DesktopInfo d;
    d.width = 1280;
    d.height = 1024;
    d.usable = Rect{0, 0, 1280, 984};  // a task bar of 40 at the bottom
    d.virtual_screen = Rect{-1280, 0, 2560, 1024};
    d.frame_left = d.frame_right = d.frame_bottom = 2;
    d.frame_top = 24;
    // The frame is added to the picture: 640 + 2 + 2 = 644 wide and 480 + 24 + 2 = 506 high,
    // placed at ((1280 - 644) / 2, (984 - 506) / 2) = (318, 239).
    Rect r = window_rect(d, 640, 480);
    EXPECT_EQ(r.w, 644);
    EXPECT_EQ(r.h, 506);
    EXPECT_EQ(r.x, (1280 - 644) / 2);
    EXPECT_EQ(r.y, (984 - 506) / 2);
    // Larger than the usable area: centred on every display together.
    r = window_rect(d, 1280, 960);
    // 1280 x 960 plus frame is 1284 x 986, taller than the 984 usable rows, so x = -1280 + (2560 -
    // 1284) / 2 = -642 and y = (1024 - 986) / 2 = 19.
    EXPECT_EQ(r.x, -1280 + (2560 - 1284) / 2);
    EXPECT_EQ(r.y, (1024 - 986) / 2);
}

class ModeSwitch : public ::testing::Test {
  protected:
    // The default offer has no 640 x 480 mode, so a 640 x 480 screen goes full screen in 800 x
    // 600, and the desktop is the largest mode, 1024 x 768.
    explicit ModeSwitch(Modes modes = {{800, 600, 32}, {1024, 768, 32}})
        : platform(options_with(std::move(modes))), engine(platform) {}

    // Headless options with the given mode list, so each fixture decides which full-screen modes
    // exist.
    static PlatformOptions options_with(Modes modes) {
        PlatformOptions o;
        o.headless = true;
        o.display_modes = std::move(modes);
        return o;
    }
    // Starts with the back-end 0 (GDI), 1 (DirectDraw) or 2 (Direct3D9)
    // and the settings' window (0) or full-screen (1) choice.
    int start(int backend, int window_mode, int width = 640, int height = 480) {
        // The back-end and the settings' choice are set before the window exists, so the first
        // screen_init applies that choice.
        display_select(engine.screen_view, backend > 0, backend > 1);
        engine.shell.settings.window_mode = window_mode;
        platform.create_window(WindowSpec{});
        return screen_init(engine.screen_view, width, height, 32, 8);
    }
    int fullscreen() const { return engine.screen.mode.fullscreen; }
    // Title of the most recent message box, or empty if none was shown; last_text does the same
    // for its text.
    std::string last_title() const {
        return platform.shown_boxes().empty() ? "" : platform.shown_boxes().back().title_utf8;
    }
    std::string last_text() const {
        return platform.shown_boxes().empty() ? "" : platform.shown_boxes().back().text_utf8;
    }

    HeadlessPlatform platform;
    Engine engine;
};

TEST_F(ModeSwitch, FullScreenCentresThePictureInTheChosenMode) {
    // The 640 x 480 picture sits in an 800 x 600 canvas at offset (80, 60), since no exact mode is
    // offered.
    EXPECT_EQ(start(0, 1), 0);
    EXPECT_EQ(fullscreen(), 1);
    EXPECT_EQ(engine.screen.screen->display_width, 800);
    EXPECT_EQ(engine.screen.centre_x, 80);
    EXPECT_EQ(engine.screen.centre_y, 60);
    const ScreenLayout& l = platform.layout();
    EXPECT_TRUE(l.fullscreen);
    EXPECT_EQ(l.canvas_width, 800);
    EXPECT_EQ(l.canvas_height, 600);
    EXPECT_EQ(l.offset_x, 80);
    EXPECT_EQ(l.offset_y, 60);
    EXPECT_EQ(l.picture_width, 640);
    // Scripts see the display as switched.
    EXPECT_EQ(screen_info(engine.screen_view, -2), 800);
    EXPECT_EQ(screen_info(engine.screen_view, -3), 600);
    EXPECT_EQ(screen_info(engine.screen_view, -9), 800);
    EXPECT_EQ(screen_info(engine.screen_view, -10), 600);
    EXPECT_EQ(screen_info(engine.screen_view, -6), 640);
    // Code 5 reports the current full-screen state.
    EXPECT_EQ(screen_info(engine.screen_view, 5), 1);
    EXPECT_TRUE(platform.shown_boxes().empty()) << last_text();
    // The settings follow every switch, so the mode in force is what gets saved.
    EXPECT_EQ(engine.shell.settings.window_mode, 1);

    // Back to the window: no offset, the desktop as it is.
    EXPECT_EQ(screen_info(engine.screen_view, 0), 0);
    EXPECT_EQ(fullscreen(), 0);
    EXPECT_FALSE(platform.layout().fullscreen);
    EXPECT_EQ(platform.layout().offset_x, 0);
    EXPECT_EQ(platform.layout().canvas_width, 640);
    // Back in the window, -2 reports the desktop's 1024 while -9 follows the 640-wide canvas.
    EXPECT_EQ(screen_info(engine.screen_view, -2), 1024);
    EXPECT_EQ(screen_info(engine.screen_view, -9), 640);
    EXPECT_EQ(engine.shell.settings.window_mode, 0);
    // The way in from a script.
    EXPECT_EQ(screen_info(engine.screen_view, 1), 1);
    EXPECT_EQ(platform.layout().offset_x, 80);
}

class ModeSwitchExactMode : public ModeSwitch {
  protected:
    ModeSwitchExactMode() : ModeSwitch({{640, 480, 32}, {800, 600, 32}, {1024, 768, 32}}) {}
};

TEST_F(ModeSwitchExactMode, AnOfferedScreenSizeNeedsNoOffset) {
    // Each back-end finds the exact 640 x 480 mode, so the picture needs no centring.
    for (int backend = 0; backend < 3; ++backend) {
        start(backend, 1);
        EXPECT_EQ(fullscreen(), 1) << backend;
        EXPECT_EQ(engine.screen.centre_x, 0) << backend;
        EXPECT_EQ(engine.screen.centre_y, 0) << backend;
        EXPECT_EQ(platform.layout().canvas_width, 640) << backend;
        // Destroying the screen and resetting the mode state lets the next back-end start from the
        // undecided state.
        screen_destroy(engine.screen);
        engine.screen.mode = ModeState{};
    }
}

class ModeSwitchNoMode : public ModeSwitch {
  protected:
    ModeSwitchNoMode() : ModeSwitch({{320, 240, 32}, {512, 384, 32}}) {}
};

TEST_F(ModeSwitchNoMode, EachBackEndSaysSoAndStaysInTheWindow) {
    struct Case {
        int backend;
        const char* title;
        const char* text;
    };
    // Each back-end reports the missing mode with its own title and text, compared exactly.
    const Case cases[] = {
        {0, "画面切り替え時のエラー(3)",
         "ビデオカードに一致する画面モードがありませんので\n画面切り替えは行いません"},
        {1, "画面切り替え時のエラー(4)", "DirectDrawの画面切り替えに失敗しました(640x480,32bpp)"},
        {2, "画面切り替え時のエラー(Direct3D)",
         "Direct3Dの画面切り替えに失敗しました(640x480,32bpp)"},
    };
    for (const Case& c : cases) {
        start(c.backend, 0);
        // The request fails and returns 0, the window state it stays in.
        EXPECT_EQ(screen_info(engine.screen_view, 1), 0) << c.backend;
        EXPECT_EQ(fullscreen(), 0) << c.backend;
        EXPECT_EQ(last_title(), c.title);
        EXPECT_EQ(last_text(), c.text);
        EXPECT_FALSE(platform.layout().fullscreen) << c.backend;
        EXPECT_EQ(engine.shell.settings.window_mode, 0);
        screen_destroy(engine.screen);
        engine.screen.mode = ModeState{};
    }
}

TEST_F(ModeSwitchNoMode, AFailedFirstRequestStillShowsTheScreenInTheWindow) {
    // Even the first screen_init asking for full screen falls back, after the error box, to a
    // window holding the whole 600 x 400 picture.
    start(2, 1, 600, 400);  // larger than every mode offered
    EXPECT_EQ(fullscreen(), 0);
    EXPECT_EQ(last_title(), "画面切り替え時のエラー(Direct3D)");
    const ScreenLayout& l = platform.layout();
    EXPECT_FALSE(l.fullscreen);
    EXPECT_EQ(l.picture_width, 600);
    EXPECT_EQ(l.canvas_height, 400);
    EXPECT_EQ(l.window.w, 600);
}

TEST_F(ModeSwitch, ARequestForTheModeInForceOnlyPlacesTheWindow) {
    start(2, 1);
    ASSERT_EQ(fullscreen(), 1);
    // Repeating the mode in force still sets exactly one layout without changing mode or offset or
    // showing a box; in the window the layout stays equal.
    int before = platform.layouts_set();
    EXPECT_EQ(mode_request(engine.screen_view, 1), 0);
    EXPECT_EQ(platform.layouts_set(), before + 1);
    EXPECT_EQ(fullscreen(), 1);
    EXPECT_EQ(platform.layout().offset_x, 80);

    ASSERT_EQ(mode_request(engine.screen_view, 0), 0);
    before = platform.layouts_set();
    const ScreenLayout windowed = platform.layout();
    EXPECT_EQ(mode_request(engine.screen_view, 0), 0);
    EXPECT_EQ(platform.layouts_set(), before + 1);
    EXPECT_TRUE(platform.layout() == windowed);
    EXPECT_TRUE(platform.shown_boxes().empty()) << last_text();
}

TEST_F(ModeSwitch, ScrinitInFullScreenEndsInTheWindow) {
    start(0, 1);
    ASSERT_EQ(fullscreen(), 1);
    // A new scrinit drops full screen: the 800 x 600 screen with 8 sprites comes back in a window
    // at ((1024 - 800) / 2, (768 - 600) / 2) = (112, 84).
    EXPECT_EQ(screen_init(engine.screen_view, 800, 600, 32, 8), 0);
    EXPECT_EQ(fullscreen(), 0);
    EXPECT_EQ(engine.screen.screen->image.width, 800);
    EXPECT_EQ(engine.screen.screen->sprites.size(), 8u);
    const ScreenLayout& l = platform.layout();
    EXPECT_FALSE(l.fullscreen);
    EXPECT_EQ(l.canvas_width, 800);
    EXPECT_EQ(l.offset_x, 0);
    // Placed in the middle of the desktop (the largest mode, 1024 x 768).
    EXPECT_EQ(l.window.x, (1024 - 800) / 2);
    EXPECT_EQ(l.window.y, (768 - 600) / 2);
    EXPECT_EQ(engine.shell.settings.window_mode, 0);
}

TEST_F(ModeSwitch, ARefusedSwitchLeavesAUsableWindow) {
    // The platform refuses every full-screen switch, so the request shows the resolution-change
    // error and leaves no offset behind.
    platform.refuse_fullscreen(true);
    start(0, 0);
    EXPECT_EQ(screen_info(engine.screen_view, 1), 0);
    EXPECT_EQ(last_title(), "画面切り替え時のエラー(2)");
    EXPECT_EQ(last_text(), "解像度変更に失敗しました");
    EXPECT_EQ(fullscreen(), 0);
    EXPECT_FALSE(platform.layout().fullscreen);
    EXPECT_EQ(engine.screen.centre_x, 0);
}

TEST_F(ModeSwitch, AltEnterAndMaximisingSwitchModes) {
    start(1, 0);
    ASSERT_EQ(fullscreen(), 0);
    PlatformEvent alt_enter;
    alt_enter.type = PlatformEvent::Type::key_down;
    alt_enter.vk = 0x0D;
    alt_enter.alt = true;
    // Alt with vk 0x0D toggles the mode each time it arrives.
    handle_window_event(engine, alt_enter);
    EXPECT_EQ(fullscreen(), 1);
    handle_window_event(engine, alt_enter);
    EXPECT_EQ(fullscreen(), 0);
    alt_enter.alt = false;  // Enter alone types a character
    handle_window_event(engine, alt_enter);
    EXPECT_EQ(fullscreen(), 0);
    PlatformEvent maximised;
    maximised.type = PlatformEvent::Type::maximized;
    // A maximize event switches to full screen in the same centred 800 x 600 layout, so offset_y
    // is 60.
    handle_window_event(engine, maximised);
    EXPECT_EQ(fullscreen(), 1);
    EXPECT_EQ(platform.layout().offset_y, 60);
}

class ModeSwitch256 : public ModeSwitch {
  protected:
    // The only mode offered is 8-bit, which this fixture treats as a 256-colour desktop.
    ModeSwitch256() : ModeSwitch({{800, 600, 8}}) {}
};

TEST_F(ModeSwitch256, AWindowRequestOnA256ColourDesktopChangesNothing) {
    start(0, 1);
    ASSERT_EQ(fullscreen(), 1);
    // The window request is refused with a message and returns 1, the full-screen state that
    // remains.
    EXPECT_EQ(screen_info(engine.screen_view, 0), 1);
    EXPECT_EQ(last_title(), "モード切替失敗");
    EXPECT_EQ(last_text(), "デスクトップが２５６色なのでウィンドウモード切替は出来ません");
    EXPECT_EQ(fullscreen(), 1);
    EXPECT_TRUE(platform.layout().fullscreen);
}

TEST_F(ModeSwitch, TheSettingsWindowLineComesBackAtTheNextStart) {
    start(0, 0);
    screen_info(engine.screen_view, 1);
    ASSERT_EQ(fullscreen(), 1);
    Settings next;
    // Round-trips the settings through their file bytes: the window line records the full-screen
    // switch just made.
    parse_settings(settings_file_bytes(engine.shell.settings), next);
    EXPECT_EQ(next.window_mode_cfg, 1);

    // The next run applies it at its first scrinit.
    HeadlessPlatform p2(options_with({{800, 600, 32}}));
    Engine e2(p2);
    display_select(e2.screen_view, false, false);
    e2.shell.settings.window_mode = next.window_mode_cfg;
    p2.create_window(WindowSpec{});
    // -1 marks that no mode has been decided before the first screen_init.
    EXPECT_EQ(e2.screen.mode.fullscreen, -1);
    screen_init(e2.screen_view, 640, 480, 32, 4);
    EXPECT_EQ(e2.screen.mode.fullscreen, 1);
    EXPECT_TRUE(p2.layout().fullscreen);

    // Left in the window, the line says so.
    screen_info(e2.screen_view, 0);
    parse_settings(settings_file_bytes(e2.shell.settings), next);
    EXPECT_EQ(next.window_mode_cfg, 0);
}

TEST_F(ModeSwitch, PrintScreenSavesTheGamePictureInTheUserFolder) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "tarv-print-screen-test";
    // Starting from a removed folder makes the count of saved files below exact.
    fs::remove_all(folder);
    engine.shell.user_folder = folder;
    start(0, 1);
    PlatformEvent key;
    key.type = PlatformEvent::Type::key_down;
    key.vk = 0x2C;
    handle_window_event(engine, key);  // nothing shown yet: nothing saved
    EXPECT_FALSE(fs::exists(folder / "screenshots") && !fs::is_empty(folder / "screenshots"));
    std::vector<uint32_t> picture(size_t(64) * 48, 0xFF336699u);
    picture[0] = 0xFFFF0000u;
    platform.present(picture.data(), 64, 48, 64, Rect{0, 0, 64, 48});
    handle_window_event(engine, key);
    handle_window_event(engine, key);  // a second one the same second gets its own name
    std::vector<fs::path> saved;
    // Directory order is unspecified, but both files hold the same picture, so either can be
    // checked.
    for (const auto& entry : fs::directory_iterator(folder / "screenshots"))
        saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 2u);
    PngImage image;
    ASSERT_TRUE(read_png(saved[0], image));
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 48);
    // The red first pixel and the blue second one show the saved file is the picture last
    // presented.
    EXPECT_EQ(image.pixels[0] & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(image.pixels[1] & 0xFFFFFFu, 0x336699u);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tarv
