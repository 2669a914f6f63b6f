// Reading one section of the player's settings file (settings.ini): lines
// of `name = value` under a `[section]` heading. Blank lines and lines
// starting with '#' or ';' are skipped, and a '#' or ';' after a blank ends
// a line's text, so values may carry comments.
#pragma once

#include <functional>
#include <string_view>

namespace tarv {

// Calls `line(number, text)` for each line inside `section` (given with its
// brackets, e.g. "[gamepad]"), trimmed and without its comment; `number`
// counts from 1 over the whole file.
void for_each_settings_line(std::string_view file_text, std::string_view section,
                            const std::function<void(int number, std::string_view text)>& line);

// `s` without blanks (spaces, tabs, a carriage return) at either end.
std::string_view trimmed(std::string_view s);

}  // namespace tarv
