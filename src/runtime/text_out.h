// Where hooked text goes in a run: JSON lines to a file or standard output,
// the clipboard, the trace ({"ev":"text",...}) and the speech server, as the
// command line asks. The print commands hand every string they draw here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/speech.h"
#include "runtime/text_hook.h"

namespace tarv {

struct CommandLine;
struct Engine;

struct TextOutputs {
    TextOutputs() = default;
    ~TextOutputs();
    TextOutputs(const TextOutputs&) = delete;
    TextOutputs& operator=(const TextOutputs&) = delete;

    TextHook hook;
    std::FILE* file = nullptr;  // the --text-hook file (or stdout)
    bool owns_file = false;
    std::unique_ptr<Speaker> speaker;
};

// Sets up the targets the command line names; false with a message on
// stderr when a file cannot be written. A missing speech server is only
// reported: the game runs on without it.
bool open_text_outputs(Engine& engine, const CommandLine& cl);

// Adds the speaker as a target of the hook (the skip list applies).
void speak_hooked_text(TextOutputs& out, std::unique_ptr<Speaker> speaker);

// A string print or print2 drew into frame `frame` at (x, y).
void hook_drawn_text(Engine& engine, int32_t frame, int32_t x, int32_t y, int32_t pitch,
                     int32_t size, std::string_view text);

// Every main-loop pass: ends a line that has waited long enough.
void tick_text_hook(Engine& engine);
// At the end of the run.
void flush_text_hook(Engine& engine);

}  // namespace tarv
