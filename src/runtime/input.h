// The input devices as the input commands and the window events see them:
// click latches, wheel sums, mouse buttons, the keyboard as virtual keys,
// the game pad emulated from keyboard and joystick, the cursor, and the
// start-up checks for stuck keys and a stuck pad.
#pragma once

#include <cstdint>

#include "runtime/shell_state.h"

namespace tarv {

class Platform;

// Windows virtual-key codes the engine asks for by name.
namespace vk {
inline constexpr int shift = 0x10, control = 0x11, pause = 0x13, escape = 0x1B, space = 0x20,
                     home = 0x24, left = 0x25, up = 0x26, right = 0x27, down = 0x28, numpad0 = 0x60,
                     f10 = 0x79, scroll = 0x91, enter = 0x0D, print_screen = 0x2C;
}

// A button-down: {kind, x, y} into the button's latch at its current index
// (kind 1 left, 2 right, 3 middle).
void record_click(InputState& input, int kind, int x, int y);
// The latch of `kind`: what 0 kind, 1 x, 2 y of the current entry; 3 clears
// the current entry, advances and returns the new current entry's kind.
int32_t latch_query(InputState& input, int kind, int what);

// `mouse k`.
int32_t mouse_query(ShellState& shell, int32_t k);
// The pad: 0/1 axes, 2-8 buttons 1-7, 9/10 wheel sums (see the pad table).
int32_t pad_state(ShellState& shell, Platform& platform, int32_t k);
// Joystick device 0 or 1: -1 when it cannot be read.
int32_t joy_state(Platform& platform, int device, int32_t k);
// `pad k` (with `mode` for k = -1).
int32_t pad_query(ShellState& shell, Platform& platform, int32_t k, int32_t mode);

// True while the key with this virtual-key code is down.
bool key_down(Platform& platform, int vk_code);
// Left, middle and right held from the system's button state.
void poll_mouse_buttons(InputState& input, Platform& platform);

// Cursor visibility and shape (0 arrow, 1 wait, 2-13 the engine's own images).
void set_cursor_visible(InputState& input, Platform& platform, bool visible);
void set_cursor_shape(InputState& input, Platform& platform, int shape);
void show_wait_cursor(Platform& platform);

// Start-up: releases stuck keys (check_stuck_pad in startup.h then asks
// about a stuck pad).
void init_input(ShellState& shell, Platform& platform);

}  // namespace tarv
