// Where a script asked for something, kept with work that finishes later (a
// background picture load) so that a failure found then still says where
// the request was made.
#pragma once

#include <cstdint>
#include <string>

namespace tarv {

struct ScriptPlace {
    bool known = false;   // false: asked for outside any command (start-up, the main loop)
    std::string script;   // the script's name, Shift_JIS; empty when it has none
    int32_t offset = -1;  // the command instruction's offset, or the machine's position
    bool exact = false;   // true: `offset` is the instruction's own
    const char* command = nullptr;  // the command's script name (static text), or null
    int32_t line = -1;              // the script's lineno, -1 before it set one
};

}  // namespace tarv
