// A short description of every built-in command for people writing
// scripts: the names of its arguments in push order and a one-line meaning.
// `tarvkit commands` turns these and the command rows into the command
// reference (docs/commands.md); a test keeps the two in step.
#pragma once

#include <cstdint>
#include <span>

namespace tarv {

struct CommandNote {
    int32_t id;
    // Argument names in push order, separated by ", "; one per signature
    // kind for commands whose arguments the machine pops. For the others
    // a free description of what the command pops.
    const char* args;
    const char* result;   // what it leaves on the stack; "" when nothing
    const char* meaning;  // one line
};

// Every command's note, ordered by id (the same ids as command_rows()).
std::span<const CommandNote> command_notes();

// The note of a command id; null when there is none.
const CommandNote* find_command_note(int32_t id);

}  // namespace tarv
