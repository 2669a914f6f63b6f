// Built-in command handlers bound to command ids. The machine's command rows
// (vm/command_set.h) give every id its name and argument signature; each
// command group offers a table of CommandBinding {id, handler}. The machine
// pops a command's arguments by its row's signature before the handler runs,
// and the handler reads them from CommandArgs (see the example at the top of
// vm/command_args.h). A row without a signature (a command whose argument
// count depends on its values) leaves the popping to its handler, which uses
// the getters of vm/args.h. The program binds the handlers to its host once,
// by row (command_handlers).
#pragma once

#include <cstdint>
#include <span>

#include "runtime/vm_host_impl.h"

namespace tarv {

struct CommandBinding {
    int32_t id;
    CommandHandler handler;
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

// Every group's handler by command row (command_row_index), for
// EngineVmHost::bind_commands; null on the system group's rows, which the
// machine runs itself.
std::span<const CommandHandler> command_handlers();

}  // namespace tarv
