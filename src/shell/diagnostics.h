// Diagnostics for the person running or debugging a game: one English line
// on standard error for each thing that went wrong (a script fault with its
// script, offset, command and line; a data file a command could not read; an
// unknown command id; a missing main script), each also written to the run
// trace as a "warn" event with the same facts as fields. The Japanese text
// the player sees in the box is quoted in the line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

struct Engine;
struct ScriptContext;
struct ScriptFault;
struct CodeImage;

// A bare diagnostic: "tarv: TEXT" on stderr, {"ev":"warn","text":TEXT,...}
// in the trace. `fields_json` holds further fields, each starting with ",".
void diagnose(Engine& engine, std::string_view text_utf8, std::string_view fields_json = {});

void report_script_fault(Engine& engine, const ScriptFault& fault);
void report_unknown_command(Engine& engine, const ScriptContext& ctx, int32_t id);
// A data file the running command could not read (nothing when no command
// runs: script loads and start-up files report their own way).
void report_unreadable_data_file(Engine& engine, std::string_view path_sjis);
void report_missing_main_script(Engine& engine, std::string_view box_text_sjis);

// The offset of the command instruction that ends just before `pc_after`
// and names `id` (the offset `tarvkit dis` prints for that line), or -1
// when the bytes there are no such instruction.
int32_t command_offset(const CodeImage& code, int32_t pc_after, int32_t id);

// "0012": an offset as the disassembler prints it.
std::string hex_offset(int32_t offset);

}  // namespace tarv
