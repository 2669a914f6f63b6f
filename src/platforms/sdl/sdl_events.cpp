// The SDL platform's events: SDL events turned into PlatformEvents, queued
// until the engine polls them.
#include <optional>

#include "platforms/sdl/keymap.h"
#include "platforms/sdl/sdl_platform.h"

namespace tarv {

namespace {

// Any other button maps to left, but translate only passes left, right and middle.
MouseButton button_from_sdl(Uint8 b) {
    if (b == SDL_BUTTON_RIGHT) return MouseButton::right;
    if (b == SDL_BUTTON_MIDDLE) return MouseButton::middle;
    return MouseButton::left;
}

// The event a window event stands for; none for those the engine ignores.
std::optional<PlatformEvent::Type> window_event_type(Uint8 event) {
    using T = PlatformEvent::Type;
    switch (event) {
        case SDL_WINDOWEVENT_CLOSE:
            return T::close_request;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            return T::focus_gained;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            return T::focus_lost;
        case SDL_WINDOWEVENT_MINIMIZED:
            return T::minimized;
        case SDL_WINDOWEVENT_RESTORED:
            return T::restored;
        case SDL_WINDOWEVENT_MAXIMIZED:
            return T::maximized;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            return T::expose;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Reaps finished openers, then moves the pointer by the sticks only while nothing is queued, so
// stick motion happens once for each poll that finds the queue empty.
bool SdlPlatform::poll_event(PlatformEvent& event) {
    if (!openers_.empty()) reap_openers();
    if (!pads_.empty() && queue_.empty()) move_pointer_by_sticks();
    SDL_Event e;
    while (queue_.empty() && SDL_PollEvent(&e)) translate(e);
    if (queue_.empty()) return false;
    event = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

// Appends zero, one or two PlatformEvents for one SDL event and reports whether the queue holds
// anything. push copies ev, so fields set before one push remain in the next.
bool SdlPlatform::translate(const SDL_Event& e) {
    using T = PlatformEvent::Type;
    PlatformEvent ev;
    auto push = [&](T type) {
        ev.type = type;
        queue_.push_back(ev);
    };
    switch (e.type) {
        case SDL_QUIT:
            push(T::close_request);
            break;
        case SDL_WINDOWEVENT:
            if (const auto type = window_event_type(e.window.event)) push(*type);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            ev.vk = vk_from_scancode(e.key.keysym.scancode);
            // Keys without a virtual-key code are dropped.
            if (ev.vk == 0) break;
            ev.repeat = e.key.repeat != 0;
            ev.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            push(e.type == SDL_KEYDOWN ? T::key_down : T::key_up);
            break;
        case SDL_TEXTINPUT:
            ev.utf8 = e.text.text;
            push(T::text);
            break;
        case SDL_MOUSEMOTION:
            game_from_window(e.motion.x, e.motion.y, ev.x, ev.y);
            push(T::mouse_move);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT &&
                e.button.button != SDL_BUTTON_MIDDLE)
                break;
            ev.button = button_from_sdl(e.button.button);
            game_from_window(e.button.x, e.button.y, ev.x, ev.y);
            push(e.type == SDL_MOUSEBUTTONDOWN ? T::mouse_down : T::mouse_up);
            break;
        case SDL_MOUSEWHEEL: {
            // A flipped wheel is negated so the engine sees one sign convention.
            const int flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            // One wheel event that moved both axes yields two events, vertical first.
            if (e.wheel.y != 0) {
                ev.delta = e.wheel.y * flip;
                push(T::wheel);
            }
            if (e.wheel.x != 0) {
                ev.delta = e.wheel.x * flip;
                push(T::hwheel);
            }
            break;
        }
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
            // Device indexes shift when a pad goes: reopen on the next query.
            for (auto& [index, joy] : joysticks_) SDL_JoystickClose(joy);
            joysticks_.clear();
            push(T::joystick_changed);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            open_pad(e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            close_pad(e.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            // Only SDL buttons whose index is below left_trigger are passed; the triggers arrive
            // as axis motion in pad_axis.
            if (auto it = pads_.find(e.cbutton.which);
                it != pads_.end() && e.cbutton.button < int(PadButton::left_trigger)) {
                pad_button(it->second, PadButton(e.cbutton.button),
                           e.type == SDL_CONTROLLERBUTTONDOWN);
            }
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (auto it = pads_.find(e.caxis.which); it != pads_.end())
                pad_axis(it->second, e.caxis.axis, e.caxis.value);
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            if (e.type == SDL_RENDER_DEVICE_RESET) {
                // The streaming texture went with the device; the next
                // present re-creates it and uploads the whole picture.
                texture_ = nullptr;
                texture_w_ = texture_h_ = 0;
            }
            // gpu_ learns whether the device itself was lost or only the render targets. Both
            // cases push expose so the engine redraws.
            if (gpu_) gpu_->on_reset(e.type == SDL_RENDER_DEVICE_RESET);
            push(T::expose);
            break;
        default:
            break;
    }
    return !queue_.empty();
}

}  // namespace tarv
