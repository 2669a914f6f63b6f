// What a gamepad's buttons do: each button (and each trigger, pressed past
// half way) sends a click, a right-click, a key or the fast-forward key.
// The left stick moves the pointer. The default: A clicks, B right-clicks,
// the d-pad sends the arrow keys, Start sends Enter, Back sends Escape and
// either trigger fast-forwards. The player remaps buttons in the
// `[gamepad]` section of the settings file, a line each:
//   a = click            b = right-click       start = enter
//   x = key 32           dpup = up             righttrigger = fast-forward
//   leftshoulder = none
// Key names: enter, escape, space, up, down, left, right; or `key N` with a
// Windows virtual-key code N (1..255).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tarv {

// The key code a gamepad's fast-forward button sends: one the key table
// leaves unassigned, so no game asks for it.
inline constexpr int kFastForwardVk = 0x0E;

// The buttons in the order of the standard layout, then the triggers.
enum class PadButton {
    a,
    b,
    x,
    y,
    back,
    guide,
    start,
    left_stick,
    right_stick,
    left_shoulder,
    right_shoulder,
    dpad_up,
    dpad_down,
    dpad_left,
    dpad_right,
    left_trigger,
    right_trigger,
    count
};

struct PadAction {
    enum class Kind { none, click, right_click, key } kind = Kind::none;
    int vk = 0;  // for Kind::key
    bool operator==(const PadAction&) const = default;
};

struct GamepadMap {
    std::array<PadAction, size_t(PadButton::count)> actions = defaults();
    const PadAction& operator[](PadButton b) const { return actions[size_t(b)]; }
    static std::array<PadAction, size_t(PadButton::count)> defaults();
};

// Applies the `[gamepad]` section of a settings file's text to `map`.
// Lines it cannot read are named in `warnings` (one a line) and left out.
void read_gamepad_section(std::string_view text, GamepadMap& map, std::string& warnings);

}  // namespace tarv
