/*
 * Opens and fills what a run writes besides the game's own files: a trace, an exit screenshot,
 * numbered screenshots every N main-loop passes, and the mixed audio. open_run_outputs comes first
 * and checks every destination before the run starts, failing with a message on stderr. It turns
 * on the mixer's capture only when the audio file is open and the platform has scripted controls.
 * write_pass_outputs then follows each pass and write_final_outputs the end; both drain the
 * captured samples.
 */
#include "runtime/run_outputs.h"

#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "common/png.h"
#include "runtime/engine.h"
#include "runtime/command_line.h"

namespace fs = std::filesystem;

namespace tarv {
namespace {

// Takes the last presented picture. A zero size, or a buffer shorter than w × h, skips the shot
// silently; only a failed write is reported. The row length passed equals w, so the rows are read
// packed.
void write_screen(Engine& engine, const fs::path& file) {
    int w = 0, h = 0;
    const std::vector<uint32_t>& pixels = engine.platform.presented_image(w, h);
    if (w <= 0 || h <= 0 || pixels.size() < size_t(w) * size_t(h)) return;
    if (!write_png(file, pixels.data(), w, h, w, false)) {
        std::fprintf(stderr, "tarv: cannot write %s\n", file.c_str());
    }
}

// The mixer's output from time 0 on, as the virtual clock played it.
void capture_audio(Engine& engine, RunOutputs& out) {
    // Without the scripted controls there is no virtual clock to follow, so nothing is written.
    if (!out.audio.is_open() || !out.scripted) return;
    SoundState& sound = engine.sound;
    sound.follow_clock(*out.scripted);
    // The count passed is half the number of captured values, so 1764 values pass 882. Clearing
    // them afterwards keeps the next pass from writing them again.
    out.audio.write(sound.captured.data(), sound.captured.size() / 2);
    sound.captured.clear();
}

// Whether a file can be written at `file` later: its folder exists (it is
// made when missing) and is writable, and the file itself, when it exists,
// is writable and no folder. Asked at start so that a run does not end
// without the picture it was for.
bool writable_later(const fs::path& file) {
    std::error_code ec;
    // A folder at the path can never be replaced by the file. Creating the parent may fail
    // silently; the checks below then catch it.
    if (fs::is_directory(file, ec)) return false;
    if (!file.parent_path().empty()) fs::create_directories(file.parent_path(), ec);
    if (fs::exists(file, ec)) return ::access(file.c_str(), W_OK) == 0;
    fs::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    return fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK) == 0;
}

}  // namespace

bool open_run_outputs(Engine& engine, const CommandLine& cl, RunOutputs& outputs) {
    if (!cl.trace_path.empty()) {
        if (!engine.trace.open(cl.trace_path)) {
            std::fprintf(stderr, "tarv: cannot write the trace %s\n", cl.trace_path.c_str());
            return false;
        }
        engine.error_log.trace = &engine.trace;
    }
    outputs.screenshot = cl.screenshot;
    outputs.shot_every = cl.shot_every;
    outputs.shot_dir = cl.shot_dir;
    // Null when the platform has no scripted controls, and audio capture then stays off.
    outputs.scripted = engine.platform.scripted_controls();
    if (!cl.screenshot.empty() && !writable_later(cl.screenshot)) {
        std::fprintf(stderr, "tarv: cannot write the screenshot %s\n", cl.screenshot.c_str());
        return false;
    }
    if (!cl.shot_dir.empty()) {
        std::error_code ec;
        fs::create_directories(cl.shot_dir, ec);
        if (!fs::is_directory(cl.shot_dir, ec) || ::access(cl.shot_dir.c_str(), W_OK) != 0) {
            std::fprintf(stderr, "tarv: cannot write into the folder %s\n", cl.shot_dir.c_str());
            return false;
        }
    }
    if (!cl.audio_out.empty() && !outputs.audio.open(cl.audio_out, 44100, 2)) {
        std::fprintf(stderr, "tarv: cannot write the audio output %s\n", cl.audio_out.c_str());
        return false;
    }
    engine.sound.capture = outputs.audio.is_open() && outputs.scripted;
    return true;
}

void write_pass_outputs(Engine& engine, RunOutputs& outputs) {
    const long long frames = engine.shell.frames;
    // With shot_every 30, passes 30 and 60 give shot-000030.png and shot-000060.png. Counts are
    // padded to six digits, and longer counts just widen the name.
    if (outputs.shot_every > 0 && frames % outputs.shot_every == 0) {
        char name[64];
        std::snprintf(name, sizeof name, "shot-%06lld.png", frames);
        write_screen(engine, outputs.shot_dir / name);
    }
    capture_audio(engine, outputs);
}

void write_final_outputs(Engine& engine, RunOutputs& outputs) {
    if (!outputs.screenshot.empty()) write_screen(engine, outputs.screenshot);
    capture_audio(engine, outputs);
}

}  // namespace tarv
