/*
 * Routes the text the print commands draw to every output the command line asks for, each one
 * added as a sink of the TextOutputs hook. open_text_outputs runs first. It sets the skip list and
 * adds sinks for the clipboard, one JSON-lines file, the speaker and, when the hook is active, the
 * trace. hook_drawn_text turns each drawn string into a piece with its script place and end point.
 * tick_text_hook and flush_text_hook let the hook close lines by time or at the end.
 */
#include "runtime/text_out.h"

#include <string>

#include "common/text_encoding.h"
#include "common/trace.h"
#include "platforms/speech.h"
#include "runtime/command_line.h"
#include "runtime/diagnostics.h"
#include "runtime/engine.h"
#include "runtime/window.h"
#include "screen/text_draw.h"

namespace tarv {

TextOutputs::~TextOutputs() {
    // The pending line goes out first, while the file sink's stream is still open.
    hook.flush();
    // Standard output is never closed here, because owns_file is set only for a file this code
    // opened.
    if (file && owns_file) std::fclose(file);
}

void speak_hooked_text(TextOutputs& out, std::unique_ptr<Speaker> speaker) {
    out.speaker = std::move(speaker);
    Speaker* s = out.speaker.get();
    // The sink holds a raw pointer; out.speaker owns the speaker, so it lives as long as the hook
    // that calls it.
    out.hook.add_sink([s](const HookedLine& line) { s->say(line.text); });
}

bool open_text_outputs(Engine& engine, const CommandLine& cl) {
    TextOutputs& out = engine.text_out;
    out.hook.set_skip_list(cl.text_hook_skip);
    for (const std::string& target : cl.text_hooks) {
        if (target == "clipboard") {
            Platform& platform = engine.platform;
            out.hook.add_sink(
                [&platform](const HookedLine& line) { platform.set_clipboard_text(line.text); });
        } else if (!out.file) {
            // A target of "-" writes to standard output; any other non-clipboard target is a path
            // opened for writing.
            out.file = target == "-" ? stdout : std::fopen(target.c_str(), "w");
            out.owns_file = target != "-" && out.file;
            if (!out.file) {
                std::fprintf(stderr, "tarv: cannot write the text hook %s\n", target.c_str());
                return false;
            }
            std::FILE* f = out.file;
            out.hook.add_sink([f](const HookedLine& line) {
                // Each line becomes one JSON object on its own line, flushed at once so a reader
                // following the file sees it immediately.
                const std::string json = "{" + hooked_line_fields(line) + "}\n";
                std::fwrite(json.data(), 1, json.size(), f);
                std::fflush(f);
            });
        } else {
            std::fprintf(stderr, "tarv: only one text hook file at a time (%s)\n", target.c_str());
            return false;
        }
    }
    if (cl.speak) {
        std::string error;
        if (auto speaker = open_speech(error))
            speak_hooked_text(out, std::move(speaker));
        else
            std::fprintf(stderr, "tarv: --speak: %s\n", error.c_str());
    }
    // The trace shows the hooked lines whenever the hook is on, so that a
    // transcript and the rest of the run can be read side by side.
    if (out.hook.active()) {
        Trace& trace = engine.trace;
        out.hook.add_sink([&trace](const HookedLine& line) {
            trace.event("text", hooked_line_fields(line));
        });
    }
    return true;
}

void hook_drawn_text(Engine& engine, int32_t frame, int32_t x, int32_t y, int32_t pitch,
                     int32_t size, std::string_view text) {
    TextOutputs& out = engine.text_out;
    if (!out.hook.active()) return;
    const TextEncoding encoding = engine.text.encoding;
    const ScriptPlace place = running_place(engine);
    HookedPiece p;
    p.line.script = utf8_from_game(encoding, place.script);
    if (out.hook.skips(p.line.script)) return;
    // The drawn string ends at its first NUL byte, if it has one.
    p.line.text = utf8_from_game(encoding, text.substr(0, text.find('\0')));
    p.line.offset = place.offset;
    p.line.frame = frame;
    p.line.x = x;
    p.line.y = y;
    p.line.time = engine_time(engine);
    // A negative size marks vertical text, so the advance moves the end point down: at (10, 20)
    // with advance 48, a horizontal piece ends at (58, 20) and a vertical one at (10, 68).
    p.vertical = size < 0;
    const int64_t advance = text_advance(encoding, text, pitch, size);
    p.end_x = p.vertical ? x : int32_t(x + advance);
    p.end_y = p.vertical ? int32_t(y + advance) : y;
    out.hook.piece(p);
}

void tick_text_hook(Engine& engine) {
    engine.text_out.hook.tick(engine_time(engine));
}

void flush_text_hook(Engine& engine) {
    engine.text_out.hook.flush();
}

}  // namespace tarv
