/*
 * Parses the [gamepad] section of a settings file into a GamepadMap and supplies the default
 * bindings. Each line has the form name = action. The name is looked up in kButtonNames, whose
 * order must follow PadButton's values, and parse_action turns the action text into a PadAction. A
 * line that cannot be read adds a warning and leaves that button unchanged. A later valid line for
 * the same button overwrites an earlier one.
 */
#include "platform/gamepad_map.h"

#include <charconv>

#include "common/settings_file.h"

namespace tarv {

namespace {

constexpr const char* kButtonNames[] = {"a",
                                        "b",
                                        "x",
                                        "y",
                                        "back",
                                        "guide",
                                        "start",
                                        "leftstick",
                                        "rightstick",
                                        "leftshoulder",
                                        "rightshoulder",
                                        "dpup",
                                        "dpdown",
                                        "dpleft",
                                        "dpright",
                                        "lefttrigger",
                                        "righttrigger"};
// This checks only the count; the order of the names must still match PadButton by hand.
static_assert(std::size(kButtonNames) == size_t(PadButton::count));

constexpr int kEnter = 0x0D, kEscape = 0x1B, kSpace = 0x20, kLeft = 0x25, kUp = 0x26, kRight = 0x27,
              kDown = 0x28;

PadAction key(int vk) {
    return {PadAction::Kind::key, vk};
}

// Returns false and leaves `out` untouched on unknown text; "none" resets it to the empty action.
bool parse_action(std::string_view text, PadAction& out) {
    if (text == "none") {
        out = {};
    } else if (text == "click") {
        out = {PadAction::Kind::click, 0};
    } else if (text == "right-click") {
        out = {PadAction::Kind::right_click, 0};
    } else if (text == "fast-forward") {
        out = key(kFastForwardVk);
    } else if (text == "enter") {
        out = key(kEnter);
    } else if (text == "escape") {
        out = key(kEscape);
    } else if (text == "space") {
        out = key(kSpace);
    } else if (text == "up") {
        out = key(kUp);
    } else if (text == "down") {
        out = key(kDown);
    } else if (text == "left") {
        out = key(kLeft);
    } else if (text == "right") {
        out = key(kRight);
    } else if (text.substr(0, 4) == "key ") {
        const std::string_view n = trimmed(text.substr(4));
        int vk = 0;
        auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), vk);
        // from_chars must consume the whole trimmed text: "key 65" is accepted, while "key 65x",
        // "key 0" and "key 300" are rejected.
        if (ec != std::errc() || end != n.data() + n.size() || vk < 1 || vk > 255) return false;
        out = key(vk);
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::array<PadAction, size_t(PadButton::count)> GamepadMap::defaults() {
    // Value-initialised, so buttons not set below (x, y, guide, the sticks and the shoulders) hold
    // the same empty action as "none".
    std::array<PadAction, size_t(PadButton::count)> a{};
    a[size_t(PadButton::a)] = {PadAction::Kind::click, 0};
    a[size_t(PadButton::b)] = {PadAction::Kind::right_click, 0};
    a[size_t(PadButton::start)] = key(kEnter);
    a[size_t(PadButton::back)] = key(kEscape);
    a[size_t(PadButton::dpad_up)] = key(kUp);
    a[size_t(PadButton::dpad_down)] = key(kDown);
    a[size_t(PadButton::dpad_left)] = key(kLeft);
    a[size_t(PadButton::dpad_right)] = key(kRight);
    a[size_t(PadButton::left_trigger)] = key(kFastForwardVk);
    a[size_t(PadButton::right_trigger)] = key(kFastForwardVk);
    return a;
}

void read_gamepad_section(std::string_view text, GamepadMap& map, std::string& warnings) {
    for_each_settings_line(text, "[gamepad]", [&](int number, std::string_view line) {
        // A line without '=' yields npos, so the whole line becomes the name, and the npos check
        // below then rejects the line.
        const size_t eq = line.find('=');
        const std::string_view name = trimmed(line.substr(0, eq));
        size_t button = 0;
        while (button < size_t(PadButton::count) && name != kButtonNames[button]) ++button;
        PadAction action;
        if (eq == std::string_view::npos || button == size_t(PadButton::count) ||
            !parse_action(trimmed(line.substr(eq + 1)), action)) {
            warnings +=
                "line " + std::to_string(number) + ": cannot read \"" + std::string(line) + "\"\n";
            return;
        }
        map.actions[button] = action;
    });
}

}  // namespace tarv
