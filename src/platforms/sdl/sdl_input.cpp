// The SDL platform's input state: keys and mouse buttons by virtual key,
// the mouse, joysticks and the text input rectangle.
#include <algorithm>

#include "platforms/sdl/sdl_platform.h"

namespace tarv {

namespace {

// The mouse-button virtual keys; key_pressed answers these from the mouse state rather than the
// keyboard.
constexpr int kVkLButton = 0x01, kVkRButton = 0x02, kVkMButton = 0x04, kVkXButton1 = 0x05,
              kVkXButton2 = 0x06;

}  // namespace

bool SdlPlatform::key_pressed(int vk) {
    if (vk <= 0 || vk > 255) return false;
    if (vk == kVkLButton || vk == kVkRButton || vk == kVkMButton || vk == kVkXButton1 ||
        vk == kVkXButton2) {
        const Uint32 mask = SDL_GetMouseState(nullptr, nullptr);
        const int button = vk == kVkLButton    ? SDL_BUTTON_LEFT
                           : vk == kVkRButton  ? SDL_BUTTON_RIGHT
                           : vk == kVkMButton  ? SDL_BUTTON_MIDDLE
                           : vk == kVkXButton1 ? SDL_BUTTON_X1
                                               : SDL_BUTTON_X2;
        return (mask & SDL_BUTTON(button)) != 0;
    }
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    // vk_scancodes_ holds every scancode that stands for this virtual key, and any one of them
    // held down counts. A scancode at or past SDL's reported count is never read from the array.
    for (SDL_Scancode sc : vk_scancodes_[vk]) {
        if (int(sc) < count && state[sc]) return true;
    }
    return false;
}

MouseState SdlPlatform::mouse_state() {
    MouseState m;
    int wx = 0, wy = 0;
    const Uint32 mask = SDL_GetMouseState(&wx, &wy);
    game_from_window(wx, wy, m.x, m.y);
    m.left = (mask & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0;
    m.right = (mask & SDL_BUTTON(SDL_BUTTON_RIGHT)) != 0;
    m.middle = (mask & SDL_BUTTON(SDL_BUTTON_MIDDLE)) != 0;
    // A positive pad_mouse_ entry also holds the left or right button down, even when the mouse
    // itself is up.
    m.left = m.left || pad_mouse_[0] > 0;
    m.right = m.right || pad_mouse_[1] > 0;
    return m;
}

int SdlPlatform::joystick_count() {
    return std::max(0, SDL_NumJoysticks());
}

bool SdlPlatform::joystick_state(int index, JoystickState& state) {
    if (index < 0 || index >= joystick_count()) return false;
    SDL_Joystick*& joy = joysticks_[index];
    if (!joy) joy = SDL_JoystickOpen(index);
    if (!joy || !SDL_JoystickGetAttached(joy)) return false;
    SDL_JoystickUpdate();
    // SDL's -32768..32767 shifted onto 0..65535 with the centre at 32768.
    state.axis_x = SDL_JoystickNumAxes(joy) > 0 ? SDL_JoystickGetAxis(joy, 0) + 32768 : 32768;
    state.axis_y = SDL_JoystickNumAxes(joy) > 1 ? SDL_JoystickGetAxis(joy, 1) + 32768 : 32768;
    state.buttons = 0;
    // Only 32 buttons fit the 32-bit mask; any button numbered 32 or higher is ignored.
    const int buttons = std::min(SDL_JoystickNumButtons(joy), 32);
    for (int b = 0; b < buttons; ++b) {
        if (SDL_JoystickGetButton(joy, b)) state.buttons |= 1u << b;
    }
    return true;
}

void SdlPlatform::set_text_input_rect(Rect rect) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    window_from_game(rect.x, rect.y, x0, y0);
    window_from_game(rect.x + rect.w, rect.y + rect.h, x1, y1);
    // Width and height are at least 1, so an empty or inverted game rect still gives SDL a
    // rectangle one point wide.
    SDL_Rect r{x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)};
    SDL_SetTextInputRect(&r);
}

}  // namespace tarv
