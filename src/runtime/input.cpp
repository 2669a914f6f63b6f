/*
 * Answers the input commands from the shell's input state and the platform: mouse position and
 * buttons, per-button click latches, keys as virtual-key codes, a pad built from fixed keys plus
 * an optional joystick, and the cursor. mouse_query and pad_query decode the command's number into
 * one of these. pad_state detects the joystick on first use when the settings' mode is -1 and
 * keeps the device found in the input state.
 */
#include "runtime/input.h"

#include <cstdio>
#include <vector>

#include "common/sjis.h"
#include "runtime/cursors.h"

namespace tarv {

// Kinds outside 1-3 are ignored. The click overwrites the entry at the latch's index without
// advancing it; only latch_query with `what` 3 moves on, so a second click before that replaces
// the first.
void record_click(InputState& input, int kind, int x, int y) {
    if (kind < 1 || kind > 3) return;
    ClickLatch& latch = input.latches[size_t(kind - 1)];
    latch.ring[size_t(latch.index)] = {kind, x, y};
}

// `kind` is not range-checked here; mouse_query passes only 1 to 3.
int32_t latch_query(InputState& input, int kind, int what) {
    ClickLatch& latch = input.latches[size_t(kind - 1)];
    ClickLatch::Entry& e = latch.ring[size_t(latch.index)];
    switch (what) {
        case 0:
            return e.kind;
        case 1:
            return e.x;
        case 2:
            return e.y;
        // Any `what` other than 0-2 consumes the entry: zeroes its kind, moves the index round the
        // ring and returns the next entry's kind, 0 when nothing was recorded there.
        default:
            e.kind = 0;
            latch.index = (latch.index + 1) % int(latch.ring.size());
            return latch.ring[size_t(latch.index)].kind;
    }
}

int32_t mouse_query(ShellState& shell, int32_t k) {
    InputState& in = shell.input;
    switch (k) {
        case -1:
            return shell.window_active ? 1 : 0;
        case 0:
            return in.mouse_x;
        case 1:
            return in.mouse_y;
        case 2:
            return in.left;
        case 3:
            return in.right;
        case 4:
            return in.middle;
        case 5:
        case 6:
            return 0;
        case 128:
            return in.wheel;
        case 129:
            return in.hwheel;
        default:
            break;
    }
    // Codes 256-267 are three latches of four queries each: k = 262 gives kind 6/4+1 = 2, the
    // right button, and `what` 6%4 = 2, its y.
    if (k >= 256 && k <= 267) {
        const int kind = (k - 256) / 4 + 1;
        return latch_query(in, kind, (k - 256) % 4);
    }
    return -1;
}

bool key_down(Platform& platform, int vk_code) {
    if (vk_code < 0 || vk_code > 255) return false;
    return platform.key_pressed(vk_code);
}

namespace {

// Reads the joystick device: false when it cannot be read.
bool read_joystick(Platform& platform, int device, JoystickState& state) {
    if (device < 0 || device > 1) return false;
    return platform.joystick_state(device, state);
}

// Detection when the mode is -1: the first device that answers is kept,
// and later queries read that same device.
void detect_joystick(ShellState& shell, Platform& platform) {
    Settings& s = shell.settings;
    // Only mode -1 triggers detection; it is set to 0 first, so a missing or silent joystick is
    // not probed again on the next query.
    if (s.joystick_mode != -1) return;
    s.joystick_mode = 0;
    if (platform.joystick_count() < 1) return;
    JoystickState st;
    for (int device = 0; device < 2; ++device) {
        if (read_joystick(platform, device, st)) {
            shell.input.joystick_device = device;
            s.joystick_mode = 1;
            return;
        }
    }
}

// Each axis is +32000 or -32000 from its keys; holding both keys cancels to 0.
int32_t key_axis(Platform& platform, int minus_key, int plus_key) {
    return ((key_down(platform, plus_key) ? 1 : 0) - (key_down(platform, minus_key) ? 1 : 0)) *
           32000;
}

// The joystick reports 0-65535 centred on 32768, and only a push beyond 30000 from centre
// overrides the keys: 65000 gives 32232, so 32000, while 40000 gives 7232 and keeps the keyboard
// value.
int32_t stick_axis(int position, int32_t keyboard) {
    const int p = position - 32768;
    if (p < -30000) return -32000;
    if (p > 30000) return 32000;
    return keyboard;
}

}  // namespace

int32_t pad_state(ShellState& shell, Platform& platform, int32_t k) {
    InputState& in = shell.input;
    // The vertical wheel sum answers even while the window is inactive; every other query reads 0
    // then.
    if (k == 9) return in.wheel;
    if (!shell.window_active) return 0;
    detect_joystick(shell, platform);
    JoystickState joy;
    const bool have_joy =
        shell.settings.joystick_mode == 1 && read_joystick(platform, in.joystick_device, joy);
    auto any = [&](std::initializer_list<int> keys, int button) -> int32_t {
        for (int key : keys) {
            if (key_down(platform, key)) return 1;
        }
        // Pad button n is bit n-1 of the joystick's buttons, consulted only when none of the keys
        // is down.
        return have_joy && (joy.buttons >> (button - 1) & 1) ? 1 : 0;
    };
    switch (k) {
        // -2 answers a fixed 30000, the same threshold stick_axis uses.
        case -2:
            return 30000;
        case -1:
            return 0;
        case 0: {
            const int32_t kb = key_axis(platform, vk::left, vk::right);
            return have_joy ? stick_axis(joy.axis_x, kb) : kb;
        }
        case 1: {
            const int32_t kb = key_axis(platform, vk::up, vk::down);
            return have_joy ? stick_axis(joy.axis_y, kb) : kb;
        }
        case 2:
            return any({vk::enter, 0x5A}, 1);
        case 3:
            return any({vk::numpad0, vk::escape, 0x58}, 2);
        case 4:
            return any({vk::space, 0x43}, 3);
        case 5:
            return any({0x41}, 4);
        case 6:
            return any({vk::shift, 0x53}, 5);
        case 7:
            return any({vk::control, vk::home, 0x44}, 6);  // Scroll Lock's toggle is not seen
        case 8:
            return any({vk::pause}, 7);
        case 10:
            return in.hwheel;
        default:
            return -1;
    }
}

int32_t joy_state(Platform& platform, int device, int32_t k) {
    JoystickState st;
    if (!read_joystick(platform, device, st)) return -1;
    if (k == -1) return 0;
    // Axes come out centred on 0, so a raw 32768 reads 0; k 8-39 read buttons 1-32 as 0 or 1.
    if (k == 0) return st.axis_x - 32768;
    if (k == 1) return st.axis_y - 32768;
    if (k >= 2 && k <= 5) return 0;  // Z, R, U, V: centred (the device reports two axes)
    if (k == 6) return 0xFFFF;       // point of view: centred
    if (k >= 8 && k <= 39) return (st.buttons >> (k - 8)) & 1;
    return 0;
}

int32_t pad_query(ShellState& shell, Platform& platform, int32_t k, int32_t mode) {
    if (k == -2) return 30000;
    // k = -1 sets the joystick mode and runs a pad read, so mode -1 triggers detection while the
    // window is active; the mode returned is then 1 when a device answered, else 0.
    if (k == -1) {
        shell.settings.joystick_mode = mode;
        pad_state(shell, platform, 0);
        return shell.settings.joystick_mode;
    }
    if (k >= 0 && k <= 127) return pad_state(shell, platform, k);
    if (k >= 128 && k <= 191) return joy_state(platform, 0, k - 128);
    if (k >= 192 && k <= 255) return joy_state(platform, 1, k - 192);
    if (k >= 256 && k <= 511) {
        // Keys 0-255 sit at offset 256; all of them read 0 while IME composition is in progress.
        if (shell.input.ime_composing) return 0;
        return key_down(platform, k - 256) ? 1 : 0;
    }
    return -1;
}

void poll_mouse_buttons(InputState& in, Platform& platform) {
    const MouseState m = platform.mouse_state();
    in.left = m.left ? 1 : 0;
    in.right = m.right ? 1 : 0;
    in.middle = m.middle ? 1 : 0;
}

void set_cursor_visible(InputState& input, Platform& platform, bool visible) {
    input.cursor_visible = visible;
    platform.show_cursor(visible);
}

void set_cursor_shape(InputState& input, Platform& platform, int shape) {
    // Shapes outside 0-13 leave the current shape as it is; 2-13 take their image from
    // engine_cursor_image.
    if (shape < 0 || shape > 13) return;
    input.cursor_shape = shape;
    if (shape == 0) {
        platform.set_cursor(CursorShape::arrow, nullptr);
    } else if (shape == 1) {
        platform.set_cursor(CursorShape::wait, nullptr);
    } else {
        const CursorImage image = engine_cursor_image(shape);
        platform.set_cursor(CursorShape::custom, &image);
    }
}

void show_wait_cursor(Platform& platform) {
    platform.set_cursor(CursorShape::wait, nullptr);
}

void init_input(ShellState& shell, Platform& platform) {
    // Keys held while the game starts (the Shift or Ctrl of the start-up
    // choices) must not count as pressed by the game: every key that is
    // down gets a key-up. Only a scripted platform's key state can be
    // changed this way; a real keyboard reports its own releases.
    shell.input.joystick_device = 0;
    ScriptedControls* scripted = platform.scripted_controls();
    // Without a scripted platform, or when it reports no held keys released, nothing more is done.
    if (!scripted || !scripted->release_held_keys()) return;
    // Deliver them now, keeping them for the window's first pump.
    PlatformEvent event;
    while (platform.poll_event(event)) shell.early_events.push_back(event);
}

}  // namespace tarv
