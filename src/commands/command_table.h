// Built-in command handlers bound to command ids. The machine's command rows
// (vm/command_set.h) give every id its name and argument signature; each
// command group offers a table of CommandBinding {id, handler}. The machine
// pops a command's arguments by its row's signature before the handler runs,
// and the handler reads them from CommandArgs (see the example at the top of
// vm/command_args.h). A row without a signature (a command whose argument
// count depends on its values) leaves the popping to its handler, which uses
// the getters of vm/args.h. The program's host looks handlers up here by id.
#pragma once

#include <cstdint>
#include <span>

#include "vm/system_commands.h"

namespace tarv {

struct Engine;
struct ScriptContext;
struct CommandRow;
class CommandArgs;

using ArgsHandler = void (*)(Engine& engine, ScriptContext& ctx, CommandArgs& args);

struct CommandBinding {
    int32_t id;
    ArgsHandler handler;
};

// The groups' tables (the system group, 0-127, is the machine's own:
// vm/system_commands.h).
std::span<const CommandBinding> string_commands();  // 128-255
std::span<const CommandBinding> input_commands();   // 256-511
std::span<const CommandBinding> text_commands();    // 512-767: print, print2
std::span<const CommandBinding> frame_commands();   // 512-767: frames, plotting, loading
std::span<const CommandBinding> blend_commands();   // 512-767: blended and transformed copies
std::span<const CommandBinding> sprite_commands();  // 768-1023
std::span<const CommandBinding> file_commands();    // 1024-1279
std::span<const CommandBinding> sound_commands();   // 1280-1295 but 1291
std::span<const CommandBinding> movie_commands();   // 1291, 1296-1300

// The handler bound to an id: at most one of the two is set.
struct BoundHandler {
    VmCommandHandler machine = nullptr;
    ArgsHandler with_args = nullptr;

    bool bound() const { return machine || with_args; }
};
BoundHandler find_handler(int32_t id);

// Runs the handler bound to row.id, if any, with the popped arguments.
void run_bound_command(Engine& engine, const CommandRow& row, ScriptContext& ctx,
                       CommandArgs& args);

}  // namespace tarv
