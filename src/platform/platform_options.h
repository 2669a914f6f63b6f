// What the command line tells the platform: headless or a window, how
// headless boxes are answered, the scripted input, the user folder override
// and the size of the game picture.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace tarv {

struct PlatformOptions {
    bool headless = false;
    // Headless: the answer of every box (`--answer`); none = the default button.
    std::optional<BoxAnswer> answer;
    // Headless: the timed input file (`--input`); empty = none.
    std::filesystem::path input_file;
    // `--user-dir`: the game's user folder itself; empty = the XDG location.
    std::filesystem::path user_dir;
    int screen_width = 640, screen_height = 480;
};

// "ok", "cancel", "yes" or "no"; nothing for anything else.
inline std::optional<BoxAnswer> parse_box_answer(std::string_view s) {
    if (s == "ok") return BoxAnswer::ok;
    if (s == "cancel") return BoxAnswer::cancel;
    if (s == "yes") return BoxAnswer::yes;
    if (s == "no") return BoxAnswer::no;
    return std::nullopt;
}

}  // namespace tarv
