/*
 * Builds the runner's diagnostics. Each report works out the script and position a fault belongs
 * to, then formats it twice: as an English line and as JSON fields. diagnose prints the line to
 * stderr and writes both into a "warn" trace event. The position comes from command_offset, which
 * reads backwards from the machine's pc for the command instruction just dispatched. When that
 * search fails, locate gives the pc itself as "near".
 */
#include "shell/diagnostics.h"

#include <cstdio>

#include "common/sjis.h"
#include "common/trace.h"
#include "engine.h"
#include "vm/command_set.h"
#include "vm/context.h"
#include "vm/opcode_info.h"
#include "vm/vm_host.h"

namespace tarv {
namespace {

std::string script_name(const ScriptContext& ctx) {
    // Names are Shift_JIS and are converted for output. A context without a name shows
    // "(unnamed)".
    return ctx.name ? utf8_from_sjis(*ctx.name) : std::string("(unnamed)");
}

// " in script 'main' at offset 0012" and the matching trace fields. A
// dispatched command's offset is its instruction's; otherwise the machine's
// position (the next instruction) is all there is.
struct Location {
    std::string text;
    // Each field starts with ',' so the whole string can be appended straight after the "text"
    // field.
    std::string fields;
};

Location locate(const ScriptContext& ctx, const CommandRow* command) {
    // Example: with pc 0x0015 and a 4-byte-operand command at 0x0010 naming the id, the text reads
    // " in script 'main' at offset 0010 (name)". Without a command row, or when the bytes do not
    // match, the text reads "near offset 0015".
    int32_t offset = command ? command_offset(ctx.code, ctx.code.pc, command->id) : -1;
    const bool exact = offset >= 0;
    if (!exact) offset = ctx.code.pc;
    Location loc;
    const std::string name = script_name(ctx);
    loc.text =
        " in script '" + name + "' " + (exact ? "at" : "near") + " offset " + hex_offset(offset);
    loc.fields =
        ",\"script\":" + json_quote(name) + ",\"offset\":" + json_quote(hex_offset(offset));
    if (command) {
        loc.text += std::string(" (") + command->name + ")";
        loc.fields += ",\"command\":" + json_quote(command->name);
    }
    // The line number only when the script set one with lineno.
    if (ctx.line >= 0) {
        loc.text += ", line " + std::to_string(ctx.line);
        loc.fields += ",\"line\":" + std::to_string(ctx.line);
    }
    return loc;
}

}  // namespace

std::string hex_offset(int32_t offset) {
    char buf[16];
    // %04X pads to at least four digits, so larger offsets print wider.
    std::snprintf(buf, sizeof buf, "%04X", unsigned(offset));
    return buf;
}

int32_t command_offset(const CodeImage& code, int32_t pc_after, int32_t id) {
    // A missing image, a pc of 0 or below, or a pc past the end of the code all give -1 before any
    // byte is read.
    if (!code.data || pc_after <= 0 || pc_after > code.size) return -1;
    const uint8_t* p = code.data;
    // This handles the one-byte short forms: the byte just before pc_after must be a short opcode
    // whose command id is the one asked for.
    for (uint8_t b = opcode::kShortGlobal; b <= opcode::kShortReturn; ++b) {
        if (p[pc_after - 1] == b && short_command_id(b) == id) return pc_after - 1;
    }
    struct Form {
        uint8_t opcode;
        int width;
    };
    // These are the longer forms: the opcode is followed by 1, 2 or 4 operand bytes ending just
    // before pc_after, tried from the shortest.
    const Form forms[] = {{opcode::kCommand + opcode::kWidth8, 1},
                          {opcode::kCommand + opcode::kWidth16, 2},
                          {opcode::kCommand, 4}};
    for (const Form& f : forms) {
        const int32_t at = pc_after - 1 - f.width;
        if (at < 0 || p[at] != f.opcode) continue;
        uint32_t operand = 0;
        // The operand is read little-endian. Example: operand bytes 0x34 0x12 give 0x1234. The 1-
        // and 2-byte forms are zero-extended before the comparison.
        for (int k = f.width - 1; k >= 0; --k) operand = operand << 8 | p[at + 1 + k];
        if (int32_t(operand) == id) return at;
    }
    return -1;
}

void diagnose(Engine& engine, std::string_view text_utf8, std::string_view fields_json) {
    // stderr is flushed at once, so this line is written before whatever the engine does next.
    std::fprintf(stderr, "tarv: %.*s\n", int(text_utf8.size()), text_utf8.data());
    std::fflush(stderr);
    // The text field comes first and the caller's fields follow. Together they form the body of
    // the "warn" event.
    std::string fields = "\"text\":" + json_quote(text_utf8);
    fields += fields_json;
    engine.trace.event("warn", fields);
}

void report_script_fault(Engine& engine, const ScriptFault& fault) {
    // Flow commands the machine runs in place ("return", "goto") are not
    // dispatched; their fault's place is the command's name.
    const CommandRow* command = fault.command ? fault.command : find_command_row(fault.place);
    const Location loc = locate(fault.ctx, command);
    const std::string symptom = utf8_from_sjis(fault.symptom);
    std::string text = fault.fatal ? "fatal script error" : "script error";
    text += loc.text;
    // Without a command, the place (an operator, a jump, a call) is what
    // says where; with one, the place names the engine's own helper.
    const std::string place = utf8_from_sjis(fault.place);
    if (!command && !place.empty()) text += " [" + place + "]";
    text += ": " + json_quote(symptom);
    // "box" repeats the symptom, the text shown to the player.
    std::string fields = loc.fields + ",\"kind\":" + json_quote(fault.fatal ? "fatal" : "error") +
                         ",\"place\":" + json_quote(place) + ",\"box\":" + json_quote(symptom);
    diagnose(engine, text, fields);
}

void report_unknown_command(Engine& engine, const ScriptContext& ctx, int32_t id) {
    // The id matched no command row, so the position is only the machine's pc.
    Location loc = locate(ctx, nullptr);
    diagnose(engine, "unknown command id " + std::to_string(id) + loc.text + "; skipped",
             loc.fields + ",\"id\":" + std::to_string(id));
}

void report_unreadable_data_file(Engine& engine, std::string_view path_sjis) {
    const CommandRow* command = engine.vm.running_command;
    const ScriptContext* ctx = engine.vm.running_context;
    if (!command || !ctx) return;
    const Location loc = locate(*ctx, command);
    const std::string path = utf8_from_sjis(path_sjis);
    diagnose(
        engine,
        std::string(command->name) + ": cannot read the data file " + json_quote(path) + loc.text,
        loc.fields + ",\"file\":" + json_quote(path));
}

void report_missing_main_script(Engine& engine, std::string_view box_text_sjis) {
    const std::string title = utf8_from_sjis(engine.shell.identity.game_title);
    // Example: a game title of abc gives the file name obj\abc.o, with the backslash written
    // as-is.
    const std::string file = "obj\\" + title + ".o";
    std::string box = utf8_from_sjis(box_text_sjis);
    diagnose(engine,
             "cannot read the main script " + json_quote(file) +
                 " (the second line of gamestr.txt names it): " + json_quote(box),
             ",\"file\":" + json_quote(file) + ",\"box\":" + json_quote(box));
}

}  // namespace tarv
