// The SDL platform's gamepads through SDL's game-controller layout: each
// pad is opened when it is plugged in (those present at start arrive the
// same way) and closed when it goes, releasing whatever it held. Buttons
// and triggers do what the gamepad map says; the left stick moves the
// pointer at a speed that grows with the stick's deflection.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platforms/sdl/sdl_platform.h"

namespace tarv {

namespace {

// A trigger counts as pressed past half way; a stick inside the dead zone
// counts as centred.
constexpr Sint16 kTriggerPressed = 16384;
constexpr double kDeadZone = 8000.0;
// Game pixels a second with the stick pushed all the way.
constexpr double kPointerSpeed = 600.0;

}  // namespace

void SdlPlatform::read_gamepad_settings() {
    const std::filesystem::path file = config_dir() / "settings.ini";
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string warnings;
    read_gamepad_section(text, pad_map_, warnings);
    if (!warnings.empty())
        std::fprintf(stderr, "tarv: %s: [gamepad]:\n%s", file.c_str(), warnings.c_str());
}

void SdlPlatform::open_pad(int device_index) {
    SDL_GameController* c = SDL_GameControllerOpen(device_index);
    if (!c) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    if (pads_.count(id)) {
        SDL_GameControllerClose(c);  // opened already (it was present at start)
        return;
    }
    pads_[id].controller = c;
    if (pads_.size() == 1) pad_moved_us_ = now_us();
}

void SdlPlatform::close_pad(SDL_JoystickID id) {
    auto it = pads_.find(id);
    if (it == pads_.end()) return;
    for (size_t b = 0; b < it->second.held.size(); ++b) {
        if (it->second.held[b]) pad_button(it->second, PadButton(b), false);
    }
    SDL_GameControllerClose(it->second.controller);
    pads_.erase(it);
}

void SdlPlatform::pad_button(Pad& pad, PadButton button, bool down) {
    bool& held = pad.held[size_t(button)];
    if (held == down) return;
    held = down;
    const PadAction& action = pad_map_[button];
    PlatformEvent ev;
    using T = PlatformEvent::Type;
    switch (action.kind) {
        case PadAction::Kind::none:
            return;
        case PadAction::Kind::click:
        case PadAction::Kind::right_click: {
            const bool left = action.kind == PadAction::Kind::click;
            pad_mouse_[left ? 0 : 1] += down ? 1 : -1;
            const MouseState m = mouse_state();
            ev.type = down ? T::mouse_down : T::mouse_up;
            ev.button = left ? MouseButton::left : MouseButton::right;
            ev.x = m.x;
            ev.y = m.y;
            break;
        }
        case PadAction::Kind::key:
            ev.type = down ? T::key_down : T::key_up;
            ev.vk = action.vk;
            break;
    }
    queue_.push_back(ev);
}

void SdlPlatform::pad_axis(Pad& pad, Uint8 axis, Sint16 value) {
    if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT)
        pad_button(pad, PadButton::left_trigger, value >= kTriggerPressed);
    else if (axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
        pad_button(pad, PadButton::right_trigger, value >= kTriggerPressed);
}

void SdlPlatform::move_pointer_by_sticks() {
    const uint64_t now = now_us();
    const double seconds = double(now - pad_moved_us_) / 1e6;
    pad_moved_us_ = now;
    auto deflection = [](Sint16 v) {
        const double a = std::abs(double(v));
        if (a < kDeadZone) return 0.0;
        return std::copysign((a - kDeadZone) / (32767.0 - kDeadZone), double(v));
    };
    double sx = 0, sy = 0;
    for (auto& [id, pad] : pads_) {
        sx += deflection(SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_LEFTX));
        sy += deflection(SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_LEFTY));
    }
    if (sx == 0 && sy == 0) {
        pad_dx_ = pad_dy_ = 0;
        return;
    }
    // A long pause between polls (a box, a loading game) is no reason to jump.
    const double step = kPointerSpeed * std::min(seconds, 0.1);
    pad_dx_ += sx * std::abs(sx) * step;  // squared: fine control near the centre
    pad_dy_ += sy * std::abs(sy) * step;
    const int dx = int(pad_dx_), dy = int(pad_dy_);
    if (dx == 0 && dy == 0) return;
    pad_dx_ -= dx;
    pad_dy_ -= dy;
    const MouseState m = mouse_state();
    PlatformEvent ev;
    ev.type = PlatformEvent::Type::mouse_move;
    ev.x = std::clamp(m.x + dx, 0, std::max(0, game_w_ - 1));
    ev.y = std::clamp(m.y + dy, 0, std::max(0, game_h_ - 1));
    warp_mouse(ev.x, ev.y);
    queue_.push_back(ev);
}

}  // namespace tarv
