// A description of every built-in command for people writing scripts: the
// names of its arguments in push order, a one-line meaning, and the entry
// the command reference gives it (what each argument means, every value the
// result can take, tables of selector codes, what else a script writer must
// know). `tarvkit commands` turns these and the command rows into the
// command reference (docs/commands.md); a test keeps the two in step, and
// note_gaps() says what an entry still lacks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vm/command_set.h"

namespace tarv {

struct CommandNote {
    int32_t id;
    // Argument names in push order, separated by ", "; one per signature
    // kind for commands whose arguments the machine pops. For the others
    // a free description of what the command pops.
    const char* args;
    const char* result;   // what it leaves on the stack; "" when nothing
    const char* meaning;  // one line

    // The command's entry in the reference, Markdown; "" where there is
    // nothing to say.
    // One line per argument, or per run of arguments sharing a meaning:
    // "names: what it is", the names as `args` gives them and in its order.
    const char* arg_notes = "";
    // Every value the result can take, failures included; required when
    // the command leaves a result, and only then.
    const char* result_notes = "";
    // A table of selector codes or bits: the column heads on the first
    // line, then one row a line; cells are separated by '|'.
    const char* codes = "";
    // What else a script writer must know: the files it reads, the names
    // it adds to them, what it reports and when it does nothing.
    const char* details = "";
};

// One command group: its lowest id, its title in the reference, what all its
// commands share (Markdown, may be ""), and its commands' notes by id.
struct CommandGroupNote {
    int32_t first;
    const char* title;
    const char* intro;
    std::span<const CommandNote> notes;
};

// Every command's note, ordered by id (the same ids as command_rows()).
std::span<const CommandNote> command_notes();

// The command groups, ordered by their first id.
std::span<const CommandGroupNote> command_group_notes();

// The note of a command id; null when there is none.
const CommandNote* find_command_note(int32_t id);

// The argument names of a note's `args`, with the brackets of optional
// arguments and a trailing "..." dropped: "[mode,] k" gives mode and k.
std::vector<std::string> note_argument_names(std::string_view args);

// What the reference would lack for a command, one line per gap; empty when
// its note is complete.
std::vector<std::string> note_gaps(const CommandRow& row, const CommandNote* note);

}  // namespace tarv
