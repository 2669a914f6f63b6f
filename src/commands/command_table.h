// Built-in command handlers bound to command ids. The machine's command rows
// (vm/command_set.h) give every id its name and argument signature; each
// command group offers a table binding its ids to handlers, in one of two
// forms:
//   - CommandBinding {id, handler}: the machine has popped the arguments by
//     the row's signature; the handler reads them from CommandArgs (see the
//     example at the top of vm/command_args.h).
//   - CommandEntry {id, name, handler}: the row's signature is null and the
//     handler pops its own arguments with the getters of legacy_args.h.
// The program's host looks handlers up here by id.
#pragma once

#include <cstdint>
#include <span>

#include "vm/system_commands.h"

namespace tarv {

struct Engine;
struct ScriptContext;
struct CommandRow;
class CommandArgs;

using CommandHandler = void (*)(Engine& engine, ScriptContext& ctx);
using ArgsHandler = void (*)(Engine& engine, ScriptContext& ctx, CommandArgs& args);

struct CommandEntry {
    int32_t id;
    const char* name;  // the command's script name, e.g. "bmpload"
    CommandHandler handler;
};

struct CommandBinding {
    int32_t id;
    ArgsHandler handler;
};

// Groups whose handlers take popped arguments (and system_commands, 0-127).
std::span<const CommandBinding> string_commands();  // 128-255
std::span<const CommandBinding> input_commands();   // 256-511
std::span<const CommandBinding> text_commands();    // 512-767: print, print2
std::span<const CommandBinding> sprite_commands();  // 768-1023
std::span<const CommandBinding> frame_commands();   // 512-767: frames, plotting, loading
std::span<const CommandBinding> blend_commands();   // 512-767: blended and transformed copies

// Groups whose handlers pop their own arguments.
std::span<const CommandEntry> file_commands();   // 1024-1279
std::span<const CommandEntry> sound_commands();  // everything else

// The handler bound to an id: at most one of the three is set.
struct BoundHandler {
    VmCommandHandler machine = nullptr;
    ArgsHandler with_args = nullptr;
    CommandHandler pops_own = nullptr;

    bool bound() const { return machine || with_args || pops_own; }
};
BoundHandler find_handler(int32_t id);

// A row of the groups that pop their own arguments, by id or by name; null
// when unknown.
const CommandEntry* find_command(int32_t id);
const CommandEntry* find_command(const char* name);

// Runs the handler bound to row.id, if any, with the popped arguments.
void run_bound_command(Engine& engine, const CommandRow& row, ScriptContext& ctx,
                       CommandArgs& args);

}  // namespace tarv
