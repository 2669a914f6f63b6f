// Gamepads in a real window: an SDL virtual pad's buttons, trigger and stick
// as the engine's events, a remapped button from the settings file, and
// the pad unplugged (what it held is let go) and plugged in again. Needs a
// display: tests/window/run-window-tests runs it under Xvfb with
// TARV_WINDOW_TESTS set; elsewhere it is skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platforms/sdl/sdl_platform.h"

namespace tarv {
namespace {

namespace fs = std::filesystem;
using T = PlatformEvent::Type;

// The events of the next `ms` milliseconds.
std::vector<PlatformEvent> events_for(SdlPlatform& p, int ms) {
    std::vector<PlatformEvent> out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    PlatformEvent e;
    while (std::chrono::steady_clock::now() < end) {
        while (p.poll_event(e)) out.push_back(e);
        SDL_Delay(5);
    }
    return out;
}

bool has(const std::vector<PlatformEvent>& events, T type, int vk = 0,
         MouseButton button = MouseButton::left) {
    for (const auto& e : events) {
        if (e.type != type) continue;
        if ((type == T::key_down || type == T::key_up) && e.vk != vk) continue;
        if ((type == T::mouse_down || type == T::mouse_up) && e.button != button) continue;
        return true;
    }
    return false;
}

struct VirtualPad {
    VirtualPad() {
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
        if (index >= 0) joystick = SDL_JoystickOpen(index);
    }
    void detach() {
        if (joystick) SDL_JoystickClose(joystick);
        joystick = nullptr;
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        index = -1;
    }
    ~VirtualPad() { detach(); }
    void button(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0);
    }
    void axis(SDL_GameControllerAxis a, Sint16 v) { SDL_JoystickSetVirtualAxis(joystick, a, v); }
    int index = -1;
    SDL_Joystick* joystick = nullptr;
};

TEST(SdlGamepad, VirtualPadDrivesPointerClicksKeysAndFastForward) {
    if (!std::getenv("TARV_WINDOW_TESTS")) GTEST_SKIP() << "needs a display (run-window-tests)";
    const fs::path config = fs::temp_directory_path() / ("tarv_pad_" + std::to_string(::getpid()));
    fs::create_directories(config / "Orvik");
    std::ofstream(config / "Orvik" / "settings.ini")
        << "[other]\nx = 1\n[gamepad]\nx = key 32\nb = none\n";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    SdlPlatform p;
    std::string error;
    ASSERT_TRUE(p.init(error)) << error;
    ASSERT_TRUE(p.create_window(WindowSpec{}));
    auto pad = std::make_unique<VirtualPad>();
    ASSERT_NE(pad->joystick, nullptr) << SDL_GetError();
    events_for(p, 200);  // the pad is plugged in

    pad->button(SDL_CONTROLLER_BUTTON_A, true);
    auto ev = events_for(p, 100);
    EXPECT_TRUE(has(ev, T::mouse_down, 0, MouseButton::left));
    EXPECT_TRUE(p.mouse_state().left);  // held as long as the button is
    pad->button(SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_TRUE(has(events_for(p, 100), T::mouse_up, 0, MouseButton::left));
    EXPECT_FALSE(p.mouse_state().left);

    for (auto [button, vk] :
         {std::pair{SDL_CONTROLLER_BUTTON_DPAD_UP, 0x26},
          std::pair{SDL_CONTROLLER_BUTTON_START, 0x0D}, std::pair{SDL_CONTROLLER_BUTTON_X, 32}}) {
        pad->button(button, true);
        EXPECT_TRUE(has(events_for(p, 100), T::key_down, vk)) << vk;
        pad->button(button, false);
        EXPECT_TRUE(has(events_for(p, 100), T::key_up, vk)) << vk;
    }
    pad->button(SDL_CONTROLLER_BUTTON_B, true);  // mapped to nothing
    ev = events_for(p, 100);
    EXPECT_FALSE(has(ev, T::mouse_down, 0, MouseButton::right));
    pad->button(SDL_CONTROLLER_BUTTON_B, false);

    pad->axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    EXPECT_TRUE(has(events_for(p, 100), T::key_down, kFastForwardVk));
    pad->axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    EXPECT_TRUE(has(events_for(p, 100), T::key_up, kFastForwardVk));

    // The stick pushed right moves the pointer right.
    p.warp_mouse(100, 100);
    events_for(p, 100);
    pad->axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    int furthest = -1;
    for (const auto& e : events_for(p, 300))
        if (e.type == T::mouse_move) furthest = std::max(furthest, e.x);
    pad->axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    EXPECT_GT(furthest, 150);

    // Unplugged with A held: the click ends. Plugged in again: it works.
    pad->button(SDL_CONTROLLER_BUTTON_A, true);
    events_for(p, 100);
    pad->detach();
    EXPECT_TRUE(has(events_for(p, 200), T::mouse_up, 0, MouseButton::left));
    EXPECT_FALSE(p.mouse_state().left);
    pad = std::make_unique<VirtualPad>();
    events_for(p, 200);
    pad->button(SDL_CONTROLLER_BUTTON_START, true);
    EXPECT_TRUE(has(events_for(p, 100), T::key_down, 0x0D));
    pad.reset();
    p.destroy_window();
    fs::remove_all(config);
}

}  // namespace
}  // namespace tarv
