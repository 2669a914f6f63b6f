// What a run writes besides the game's own files: the trace, screenshots at
// exit or every N passes, and the mixed audio of a scripted run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/wav_writer.h"

namespace tarv {

class ScriptedControls;
struct CommandLine;
struct Engine;

struct RunOutputs {
    std::filesystem::path screenshot;
    long long shot_every = 0;
    std::filesystem::path shot_dir;
    WavWriter audio;
    ScriptedControls* scripted = nullptr;  // audio capture follows its virtual clock
};

// Opens the trace, the screenshot folder and the audio file the command
// line asks for; false with a message on stderr when one cannot be written.
bool open_run_outputs(Engine& engine, const CommandLine& cl, RunOutputs& outputs);

// After every main-loop pass: the periodic screenshot and the audio so far.
void write_pass_outputs(Engine& engine, RunOutputs& outputs);

// At the end of the run: the exit screenshot and the rest of the audio.
void write_final_outputs(Engine& engine, RunOutputs& outputs);

}  // namespace tarv
