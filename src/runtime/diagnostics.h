// Diagnostics for the person running or debugging a game: one English line
// on standard error for each thing that went wrong (a script fault with its
// script, offset, command and line; a data file a command could not read or
// decode; a refused file name; every message box; an unknown command id; a
// missing main script), each also written to the run trace as a "warn"
// event with the same facts as fields. The Japanese text the player sees in
// a box is quoted in the line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/script_place.h"

namespace tarv {

struct Engine;
struct ScriptContext;
struct ScriptFault;

// A bare diagnostic: "tarv: TEXT" on stderr, {"ev":"warn","text":TEXT,...}
// in the trace. `fields_json` holds further fields, each starting with ",".
void diagnose(Engine& engine, std::string_view text_utf8, std::string_view fields_json = {});

void report_script_fault(Engine& engine, const ScriptFault& fault);
void report_unknown_command(Engine& engine, const ScriptContext& ctx, int32_t id);

// Where the running command is; not known when no command runs.
ScriptPlace running_place(const Engine& engine);

// A file a command could not use: "<command>: <problem> "<file>" (<detail>)
// in script ...". `problem` says what went wrong ("cannot read the data
// file", "cannot decode the WAVE file"), `detail` (may be empty) why and
// what the game gets instead. Nothing when the place is not known: script
// loads and start-up files report their own way.
void report_file(Engine& engine, const ScriptPlace& place, std::string_view problem,
                 std::string_view file_sjis, std::string_view detail = {});
// The same for the running command.
void report_file(Engine& engine, std::string_view problem, std::string_view file_sjis,
                 std::string_view detail = {});
// A data file the running command could not read.
void report_unreadable_data_file(Engine& engine, std::string_view path_sjis);
void report_missing_main_script(Engine& engine, std::string_view box_text_sjis);
// A message box about to be shown (texts UTF-8; `kind` as the trace names
// it): what it is about in English, the running command's place when there
// is one, and the box's title and text quoted.
void report_message_box(Engine& engine, std::string_view kind, std::string_view title_utf8,
                        std::string_view text_utf8);

// "0012": an offset as the disassembler prints it.
std::string hex_offset(int32_t offset);

}  // namespace tarv
