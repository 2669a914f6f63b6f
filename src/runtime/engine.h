// The Engine owns the state of every subsystem. Functions take the parts
// they need by reference; nothing mutable is global, so several engines can
// live in one process (tests do this).
#pragma once

#include "common/rng.h"
#include "common/trace.h"
#include "files/files_state.h"
#include "gfx/frame_store.h"
#include "movie/movie_player.h"
#include "platform/platform.h"
#include "runtime/error_log.h"
#include "runtime/screen_services_impl.h"
#include "runtime/shell_state.h"
#include "runtime/text_out.h"
#include "runtime/vm_host_impl.h"
#include "screen/screen_state.h"
#include "screen/screen_view.h"
#include "screen/text_state.h"
#include "sound/sound_state.h"
#include "vm/vm_state.h"

namespace tarv {

class DebugRun;

struct Engine {
    explicit Engine(Platform& platform) : platform(platform) { error_log.trace = &trace; }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Platform& platform;
    Trace trace;
    Rng rng;
    ErrorLog error_log;
    EngineVmHost vm_host{*this};  // what the script machine reaches the engine through
    VmState vm{vm_host};
    ShellState shell;
    // Before the frames: background picture loads read files until the
    // frame store has stopped its workers, so the files go after it.
    FilesState files;
    FrameStore frames;
    ScreenState screen;
    TextState text;
    SoundState sound;
    // After the sound: the movie's voice leaves the mixer before it goes.
    MoviePlayer movie;
    // What the screen reaches the window through, and the part of the
    // engine the screen's functions work on.
    EngineScreenServices screen_services{*this};
    ScreenView screen_view{platform, frames, screen, text, movie, vm, trace, screen_services};
    // The debugger's session while the game runs under one; null otherwise.
    DebugRun* debug = nullptr;
    // Last: the hook's final line still reaches the trace and the platform.
    TextOutputs text_out;
};

}  // namespace tarv
