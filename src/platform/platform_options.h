// What the command line tells the platform: headless or a window, how
// headless boxes are answered, the scripted input, the user folder override,
// the size of the game picture, how full screen and scaling work, and the
// display modes of a headless display.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tarv {

// nearest: blocky pixels; linear: smooth; sharp: the largest whole-number
// nearest-neighbour scale, then smooth scaling for the rest.
enum class ScaleFilter { nearest, linear, sharp };

// The modes a headless display offers unless told otherwise, as a common
// desktop lists them.
inline std::vector<DisplayMode> default_display_modes() {
    return {{640, 480, 32},  {800, 600, 32},   {1024, 768, 32},
            {1280, 720, 32}, {1280, 1024, 32}, {1920, 1080, 32}};
}

struct PlatformOptions {
    bool headless = false;
    // Headless: the answer of every box (`--answer`); none = the default button.
    std::optional<BoxAnswer> answer;
    // Headless: the timed input file (`--input`); empty = none.
    std::filesystem::path input_file;
    // `--user-dir`: the game's user folder itself; empty = the XDG location.
    std::filesystem::path user_dir;
    int screen_width = 640, screen_height = 480;
    // Full screen switches the display's mode instead of scaling a canvas
    // on the desktop (`--fullscreen-mode exclusive`).
    bool exclusive_fullscreen = false;
    // How the canvas is scaled to the window (`--filter`, `--integer-scale`).
    ScaleFilter filter = ScaleFilter::sharp;
    bool integer_scale = false;
    // Headless: the display modes the display offers (`--display-modes`).
    std::vector<DisplayMode> display_modes = default_display_modes();
};

// "WxH,WxH,..." (an optional "xBITS" per mode, 32 by default); false for
// anything else or an empty list.
bool parse_display_modes(std::string_view text, std::vector<DisplayMode>& out);
std::optional<ScaleFilter> parse_scale_filter(std::string_view s);

// "ok", "cancel", "yes" or "no"; nothing for anything else.
inline std::optional<BoxAnswer> parse_box_answer(std::string_view s) {
    if (s == "ok") return BoxAnswer::ok;
    if (s == "cancel") return BoxAnswer::cancel;
    if (s == "yes") return BoxAnswer::yes;
    if (s == "no") return BoxAnswer::no;
    return std::nullopt;
}

}  // namespace tarv
