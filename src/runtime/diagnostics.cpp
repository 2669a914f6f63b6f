/*
 * Turns engine problems into one English line on standard error plus a "warn" trace event, and
 * passes the same text to the debugger session when one is attached. A script place is built from
 * a context and the command being dispatched (place_of), rendered as text and JSON trace fields
 * (describe), and given a source file and line from the compiler's line table when that file can
 * be read. Each public report function assembles its message and fields from these pieces and ends
 * in diagnose, which writes to every output. Message boxes also get an English subject, picked
 * from their title or text by box_subject.
 */
#include "runtime/diagnostics.h"

#include <cstdio>

#include "common/sjis.h"
#include "common/trace.h"
#include "files/data_file.h"
#include "runtime/debug_run.h"
#include "runtime/engine.h"
#include "vm/command_set.h"
#include "vm/context.h"
#include "vm/line_table.h"
#include "vm/opcode_info.h"
#include "vm/vm_host.h"

namespace tarv {
namespace {

// " in script 'main' at offset 0012" and the matching trace fields. A
// dispatched command's offset is its instruction's; otherwise the machine's
// position (the next instruction) is all there is.
struct Location {
    std::string text;
    std::string fields;
};

// Always marks the place known; only a default-constructed place, as running_place returns when
// nothing runs, stays unknown. A negative offset from command_offset, or no command at all, makes
// the place inexact and falls back to the pc. For example, with no command and a pc of 18, the
// result is offset 18 with exact false, printed "near offset 0012".
ScriptPlace place_of(const ScriptContext& ctx, const CommandRow* command) {
    ScriptPlace place;
    place.known = true;
    if (ctx.name) place.script = *ctx.name;
    place.offset = command ? command_offset(ctx.code, ctx.code.pc, command->id) : -1;
    place.exact = place.offset >= 0;
    if (!place.exact) place.offset = ctx.code.pc;
    place.command = command ? command->name : nullptr;
    place.line = ctx.line;
    return place;
}

// An unknown place gives empty text and fields, so callers can append both without checking. A
// place with offset 0x12 in script "main" that is exact gives " in script 'main' at offset 0012",
// and the fields ,"script":"main","offset":"0012". The offset goes into the fields as a quoted hex
// string, not a number.
Location describe(const ScriptPlace& place) {
    Location loc;
    if (!place.known) return loc;
    const std::string name =
        place.script.empty() ? std::string("(unnamed)") : utf8_from_sjis(place.script);
    loc.text = " in script '" + name + "' " + (place.exact ? "at" : "near") + " offset " +
               hex_offset(place.offset);
    loc.fields =
        ",\"script\":" + json_quote(name) + ",\"offset\":" + json_quote(hex_offset(place.offset));
    if (place.command) {
        loc.text += std::string(" (") + place.command + ")";
        loc.fields += ",\"command\":" + json_quote(place.command);
    }
    // The line number only when the script set one with lineno.
    if (place.line >= 0) {
        loc.text += ", line " + std::to_string(place.line);
        loc.fields += ",\"line\":" + std::to_string(place.line);
    }
    return loc;
}

// "main.tsc:12" from the line table beside the script's object file
// ("obj\main.o.lines", written by the compiler), when there is one.
std::string source_line(Engine& engine, const ScriptPlace& place) {
    // Returns empty when there is no place, no script name or a negative offset. It also returns
    // empty when read_data_file returns zero or less, and when the table does not parse. The file
    // is read again on every call; nothing is cached.
    if (!place.known || place.script.empty() || place.offset < 0) return {};
    std::vector<uint8_t> bytes;
    const std::string path = "obj\\" + place.script + ".o.lines";
    if (read_data_file(engine.files, engine.error_log, path, bytes) <= 0) return {};
    const auto table =
        parse_line_table(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!table) return {};
    // The cast is from a non-negative offset, which the early return guarantees.
    const LineTable::Row* row = table->row_at(uint32_t(place.offset));
    return row ? table->place(*row) : std::string();
}

// describe() with the source line when a line table gives one.
Location describe(Engine& engine, const ScriptPlace& place) {
    Location loc = describe(place);
    const std::string source = source_line(engine, place);
    if (!source.empty()) {
        const std::string offset = " offset " + hex_offset(place.offset);
        const size_t after_offset = loc.text.find(offset) + offset.size();
        loc.text.insert(after_offset, " (" + source + ")");
        loc.fields += ",\"source\":" + json_quote(source);
    }
    return loc;
}

Location locate(Engine& engine, const ScriptContext& ctx, const CommandRow* command) {
    return describe(engine, place_of(ctx, command));
}

// substr clamps to the text's length, so a text shorter than the head compares unequal instead of
// throwing.
bool starts_with(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

// What a box is about, in English: by its title (which is also its
// error-log category), and for the untitled sound boxes and the quit
// question (titled with the game's name) by its text.
std::string_view box_subject(std::string_view kind, std::string_view title, std::string_view text) {
    struct Subject {
        std::string_view title;  // a title, or the start of one
        std::string_view about;
    };
    static constexpr Subject kSubjects[] = {
        {"soundエラー", "Ogg data that cannot be decoded"},
        {"ＷＡＶＥ再生", "a WAVE name that is not text"},
        {"サウンドバッファの作成", "no free sound channel: all 32 are open"},
        {"致命的なエラー", "out of memory"},
        {"ゲームデータの読み込み", "a damaged file that is not loaded"},
        {"セーブデータの保存", "a save file that cannot be written"},
        {"error on writefile", "a file that cannot be written"},
        {"情報", "a message from the script"},
        {"画面切り替え時のエラー", "a display mode that cannot be switched to"},
        {"モード切替失敗", "a window-mode switch refused on a 256-colour desktop"},
        {"エラー終了", "a display failure that ends the game"},
        {"システムの警告", "a system warning"},
        {"起動時の情報", "a last run that did not end normally"},
        {"ゲーム設定", "the settings question"},
        {"ジョイスティック(パッド)設定", "a joystick that seems held down"},
    };
    // Untitled boxes can only be told apart by the start of their text.
    if (title.empty()) {
        if (starts_with(text, "DirectSound初期化エラー")) return "no sound device: sound is off";
        if (starts_with(text, "buffer(")) return "a sound that cannot be played";
    }
    // Before the titles: a game's name may start like one of them.
    if (kind == "question" && text.ends_with("を終了します")) return "the quit question";
    // Compares by prefix and the first matching entry wins.
    for (const Subject& s : kSubjects) {
        if (starts_with(title, s.title)) return s.about;
    }
    // Falls back on the kind. An "error" box with an unknown title also ends up as "a warning".
    if (kind == "question") return "a question";
    if (kind == "info") return "a notice";
    return "a warning";
}

}  // namespace

// Pads to at least four uppercase hex digits, so 18 gives "0012" and 0x12345 gives "12345".
std::string hex_offset(int32_t offset) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", unsigned(offset));
    return buf;
}

void diagnose(Engine& engine, std::string_view text_utf8, std::string_view fields_json) {
    // Flushed at once, so the line is out before a box that follows waits for the player.
    std::fprintf(stderr, "tarv: %.*s\n", int(text_utf8.size()), text_utf8.data());
    std::fflush(stderr);
    std::string fields = "\"text\":" + json_quote(text_utf8);
    fields += fields_json;
    engine.trace.event("warn", fields);
    // The debugger gets only the text, not the fields.
    if (engine.debug) engine.debug->output(text_utf8);
}

void report_script_fault(Engine& engine, const ScriptFault& fault) {
    // Flow commands the machine runs in place ("return", "goto") are not
    // dispatched; their fault's place is the command's name.
    const CommandRow* command = fault.command ? fault.command : find_command_row(fault.place);
    // The location says "at" only when the command's own offset is found; otherwise it says "near"
    // the pc.
    const Location loc = locate(engine, fault.ctx, command);
    const std::string symptom = utf8_from_sjis(fault.symptom);
    std::string text = fault.fatal ? "fatal script error" : "script error";
    text += loc.text;
    // Without a command, the place (an operator, a jump, a call) is what
    // says where; with one, the place names the engine's own helper.
    const std::string place = utf8_from_sjis(fault.place);
    // The fields carry the place even when it is empty or a command was found.
    if (!command && !place.empty()) text += " [" + place + "]";
    text += ": " + json_quote(symptom);
    std::string fields = loc.fields + ",\"kind\":" + json_quote(fault.fatal ? "fatal" : "error") +
                         ",\"place\":" + json_quote(place) + ",\"box\":" + json_quote(symptom);
    diagnose(engine, text, fields);
}

void report_unknown_command(Engine& engine, const ScriptContext& ctx, int32_t id) {
    // Passes no command, so the location is always the inexact pc position, "near" the instruction
    // that follows.
    Location loc = locate(engine, ctx, nullptr);
    diagnose(engine, "unknown command id " + std::to_string(id) + loc.text + "; skipped",
             loc.fields + ",\"id\":" + std::to_string(id));
}

ScriptPlace running_place(const Engine& engine) {
    const CommandRow* command = engine.vm.running_command;
    const ScriptContext* ctx = engine.vm.running_context;
    // Both must be set. Otherwise the result is a default place with known false, which makes
    // report_file print nothing and describe return empty text.
    if (!command || !ctx) return {};
    return place_of(*ctx, command);
}

void report_file(Engine& engine, const ScriptPlace& place, std::string_view problem,
                 std::string_view file_sjis, std::string_view detail) {
    if (!place.known) return;
    const Location loc = describe(engine, place);
    const std::string file = utf8_from_sjis(file_sjis);
    // The command name leads the line and the location trails it, after the file and detail:
    // "<command>: cannot read the data file "a.bmp" (detail) in script 'main' at offset 0012".
    std::string text = place.command ? std::string(place.command) + ": " : std::string();
    text += std::string(problem) + " " + json_quote(file);
    std::string fields = loc.fields + ",\"file\":" + json_quote(file);
    if (!detail.empty()) {
        text += " (" + std::string(detail) + ")";
        fields += ",\"detail\":" + json_quote(detail);
    }
    diagnose(engine, text + loc.text, fields);
}

void report_file(Engine& engine, std::string_view problem, std::string_view file_sjis,
                 std::string_view detail) {
    report_file(engine, running_place(engine), problem, file_sjis, detail);
}

void report_unreadable_data_file(Engine& engine, std::string_view path_sjis) {
    report_file(engine, "cannot read the data file", path_sjis);
}

void report_message_box(Engine& engine, std::string_view kind, std::string_view title_utf8,
                        std::string_view text_utf8) {
    // Uses the describe without the engine, so reporting a box never reads a line table. The
    // location is empty unless a command is running.
    const Location loc = describe(running_place(engine));
    std::string text = "box ";
    if (!title_utf8.empty()) text += json_quote(title_utf8) + " ";
    text += "(" + std::string(box_subject(kind, title_utf8, text_utf8)) + ")" + loc.text + ": " +
            json_quote(text_utf8);
    diagnose(engine, text,
             loc.fields + ",\"kind\":" + json_quote(kind) + ",\"title\":" + json_quote(title_utf8) +
                 ",\"box\":" + json_quote(text_utf8));
}

void report_missing_main_script(Engine& engine, std::string_view box_text_sjis) {
    const std::string title = utf8_from_sjis(engine.shell.identity.game_title);
    // The file name comes from the game title: a title of "game" gives "obj\game.o". No script
    // place is attached.
    const std::string file = "obj\\" + title + ".o";
    std::string box = utf8_from_sjis(box_text_sjis);
    diagnose(engine,
             "cannot read the main script " + json_quote(file) +
                 " (the second line of gamestr.txt names it): " + json_quote(box),
             ",\"file\":" + json_quote(file) + ",\"box\":" + json_quote(box));
}

}  // namespace tarv
