// The instruction set's commands: one row per built-in command with its id,
// its script name, the arguments it takes and whether it leaves a result.
// The machine pops a command's arguments by its row before the handler runs
// (see command_args.h); the assembler and disassembler take names from here.
// The machine runs the system group (ids 0-127) itself; the other groups'
// handlers live above it and are bound to the rows by the program.
//
// An argument signature lists kinds in push order (the script pushes the
// first argument first, so the machine pops them last to first):
//   'i' integer   'r' real   'v' value (variables read through references)
//   's' string text (a non-string warns and reads as none)
//   'b' variable body   'l' assignable slot (a variable and its indices)
// A row whose signature is null belongs to a handler that pops its own
// arguments: their number depends on what it finds, or its group has not
// moved to popped arguments yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tarv {

// Command ids the machine itself knows: the one-byte opcodes stand for
// some of them, and the step loop runs a few in place.
namespace command_id {
inline constexpr int32_t kGotoAlt = 0;  // the same command as kGoto
inline constexpr int32_t kGoto = 1;
inline constexpr int32_t kIfGoto = 2;
inline constexpr int32_t kNifGoto = 3;
inline constexpr int32_t kReturn = 17;
inline constexpr int32_t kEnd = 18;
inline constexpr int32_t kChain = 19;
inline constexpr int32_t kArgset = 25;
inline constexpr int32_t kGlobal = 34;
}  // namespace command_id

inline constexpr int kMaxCommandArgs = 17;

struct CommandRow {
    int32_t id;
    const char* name;       // the script name, e.g. "bmpload"
    const char* signature;  // argument kinds in push order; null: pops its own
    bool pushes_result;     // leaves a result on the stack (for some arguments at least)

    bool pops_own_args() const { return signature == nullptr; }
};

// Every command, ordered by id.
std::span<const CommandRow> command_rows();

// A row's place in command_rows(): tables bound to the rows are indexed by it.
size_t command_row_index(const CommandRow& row);

// By id or by script name; null when unknown.
const CommandRow* find_command_row(int32_t id);
const CommandRow* find_command_row(std::string_view name);

}  // namespace tarv
