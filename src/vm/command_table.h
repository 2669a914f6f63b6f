// Built-in commands are numbered; each command group offers a table of
// {id, name, handler} rows. The dispatcher, the assembler, the disassembler
// and error messages all read these tables.
#pragma once

#include <cstdint>
#include <span>

namespace tarv {

struct Engine;
struct ScriptContext;

using CommandHandler = void (*)(Engine& engine, ScriptContext& ctx);

struct CommandEntry {
    int32_t id;
    const char* name;  // the command's script name, e.g. "bmpload"
    CommandHandler handler;
};

// Each group's table (defined by the subsystem that owns the group).
std::span<const CommandEntry> system_commands();     // 0-127
std::span<const CommandEntry> string_commands();     // 128-255
std::span<const CommandEntry> input_commands();      // 256-511
std::span<const CommandEntry> frame_commands();      // 512-767: frames, plotting, loading
std::span<const CommandEntry> blend_commands();      // 512-767: blended and transformed copies
std::span<const CommandEntry> text_commands();       // 512-767: print, print2
std::span<const CommandEntry> sprite_commands();     // 768-1023
std::span<const CommandEntry> file_commands();       // 1024-1279
std::span<const CommandEntry> sound_commands();      // everything else

// Looks a command up by id or by name across all groups; null when unknown.
const CommandEntry* find_command(int32_t id);
const CommandEntry* find_command(const char* name);

}  // namespace tarv
