// The SDL platform's life (starting SDL, and closing everything it opened
// at the end) and its clock. Its other concerns have files of their own:
// sdl_window, sdl_events, sdl_present, sdl_cursor, sdl_input, sdl_audio,
// sdl_desktop and sdl_message_box.
#include "platforms/sdl/sdl_platform.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "platforms/sdl/keymap.h"

namespace tarv {

SdlPlatform::SdlPlatform(const PlatformOptions& options) : options_(options) {
    for (int vk = 0; vk < 256; ++vk) vk_scancodes_[vk] = scancodes_for_vk(vk);
}

SdlPlatform::~SdlPlatform() {
    reap_openers();
    close_audio();
    for (auto& [index, joy] : joysticks_) SDL_JoystickClose(joy);
    joysticks_.clear();
    destroy_window();
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
    for (auto& [shape, cursor] : system_cursors_) SDL_FreeCursor(cursor);
    if (custom_cursor_) SDL_FreeCursor(custom_cursor_);
    if (sdl_ready_) SDL_Quit();
}

bool SdlPlatform::init(std::string& error) {
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    // Alt+Tab away from a full-screen game leaves it full screen; the
    // engine decides when to leave.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = SDL_GetError();
        return false;
    }
    // Without a display SDL falls back to its invisible drivers; a window
    // there would wait for a player who cannot see it. They are used only
    // when SDL_VIDEODRIVER names them.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
        !(asked && std::strstr(asked, driver))) {
        error = "no display available";
        SDL_Quit();
        return false;
    }
    sdl_ready_ = true;
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);  // no joystick support is not an error
    // Gamepads already plugged in arrive as device-added events.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    read_gamepad_settings();
    return true;
}

uint64_t SdlPlatform::now_ms() {
    return now_us() / 1000;
}

uint64_t SdlPlatform::now_us() {
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start_)
                        .count());
}

void SdlPlatform::sleep_until_ms(uint64_t ms) {
    // A bound keeps a wild wake time from freezing the window for ever; the
    // main loop calls again when it still has to wait.
    const uint64_t now = now_ms();
    if (ms <= now) return;
    const uint64_t wait = std::min<uint64_t>(ms - now, 1000);
    std::this_thread::sleep_until(start_ + std::chrono::milliseconds(now + wait));
}

}  // namespace tarv
