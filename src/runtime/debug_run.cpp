/*
 * Connects the engine to the script debugger. EngineDebugServices performs the engine-side actions
 * the debugger asks for: keeping the window alive while paused, holding the clock and sound,
 * reading script and source files, and ending the game. DebugRun builds the debugger with one
 * frontend, either a terminal session or a Debug Adapter Protocol session over stdin/stdout or a
 * TCP socket. Its start, poll, output and finish forward to whichever of the two sessions exists.
 * DebugRun::open comes first; with DAP and no game folder, it blocks until the client's launch
 * request names one.
 */
#include "runtime/debug_run.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "common/file_io.h"
#include "runtime/command_line.h"
#include "runtime/engine.h"
#include "runtime/game_data.h"
#include "runtime/window.h"

namespace tarv {

void EngineDebugServices::idle() {
    // The window's messages (and with them its repaints) are answered; the
    // scripts stand still.
    pump_messages(engine_);
    // The short sleep keeps a paused loop from spinning a CPU core while it still answers the
    // window.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void EngineDebugServices::hold_clock(bool held) {
    // The sound stands still with the clock: every channel, the music, the
    // CD and a movie's sound all play through the mixer.
    engine_.sound.mixer.set_paused(held);
    const uint64_t now = engine_.platform.now_ms();
    if (held) {
        // A release relies on an earlier hold having recorded held_at_.
        held_at_ = now;
    } else {
        // The paused span is taken off clock_base: held at 10000 ms and released at 12500 ms moves
        // clock_base down by 2500.
        engine_.shell.clock_base -= now - held_at_;
    }
}

std::string EngineDebugServices::read_game_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    // Paths starting with "obj\\" go through the engine's game-data reader; every other path is
    // looked up on disk. Either way, a failure gives an empty string, the same result as an empty
    // file.
    if (path.rfind("obj\\", 0) == 0) {
        if (read_game_data(engine_, path, bytes) <= 0) return {};
        return std::string(bytes.begin(), bytes.end());
    }
    if (read_whole_file(locate_source(path), bytes)) return std::string(bytes.begin(), bytes.end());
    return {};
}

std::string EngineDebugServices::locate_source(const std::string& path) {
    // As written, else in the game folder or the folder above it (a game
    // built from sources beside its folder).
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path game = engine_.shell.game_folder;
    // Candidates are tried in this order, and the first regular file wins and is returned absolute
    // and normalised. The error_code keeps filesystem errors from throwing, and with no match the
    // path comes back unchanged.
    for (const fs::path& p : {fs::path(path), game / path, game / fs::path(path).filename(),
                              game.parent_path() / path}) {
        if (fs::is_regular_file(p, ec)) return fs::absolute(p, ec).lexically_normal().string();
    }
    return path;
}

void EngineDebugServices::end_game() {
    // An exit value that is already set is kept.
    if (engine_.shell.quit_flag == 0) engine_.shell.quit_flag = 1;
}

DebugRun::DebugRun(Engine& engine, int in_fd, int out_fd, bool terminal)
    : engine_(engine), services_(engine), debugger_(engine.vm, services_) {
    // Exactly one session is created and owned here; the debugger receives a non-owning pointer to
    // it.
    if (terminal) {
        terminal_ = std::make_unique<TerminalSession>(debugger_, services_, in_fd, out_fd);
        debugger_.set_frontend(terminal_.get());
    } else {
        dap_ = std::make_unique<DapSession>(debugger_, services_, in_fd, out_fd);
        debugger_.set_frontend(dap_.get());
    }
}

std::unique_ptr<DebugRun> DebugRun::open(Engine& engine, CommandLine& cl) {
    std::unique_ptr<DebugRun> run = open_session(engine, cl);
    // Returns at once on failure, for the terminal, or when a game folder was given on the command
    // line.
    if (!run || !run->dap_ || !cl.game_dir.empty()) return run;
    if (!run->dap_->wait_until_launched()) {
        std::fprintf(stderr, "tarv: the debugger left before launching the game\n");
        return nullptr;
    }
    cl.game_dir = run->dap_->launch_game();  // empty: the current folder
    return run;
}

std::unique_ptr<DebugRun> DebugRun::open_session(Engine& engine, const CommandLine& cl) {
    if (cl.dap && cl.dap_port > 0) {
        std::fprintf(stderr, "tarv: waiting for a debugger on 127.0.0.1:%lld\n", cl.dap_port);
        std::string error;
        const int fd = accept_dap_client(int(cl.dap_port), error);
        if (fd < 0) {
            std::fprintf(stderr, "tarv: --dap-port %lld: %s\n", cl.dap_port, error.c_str());
            return nullptr;
        }
        // The socket serves as both input and output, and it is remembered so that the destructor
        // closes it.
        std::unique_ptr<DebugRun> run(new DebugRun(engine, fd, fd, false));
        run->socket_ = fd;
        return run;
    }
    // With the protocol on standard output, a trace written there would interleave with protocol
    // messages.
    if (cl.trace_path == "-") {
        std::fprintf(stderr, "tarv: the debugger needs standard output; write the trace to a file\n");
        return nullptr;
    }
    // Uses fds 0 and 1; "--debug" without "--dap" picks the terminal session.
    return std::unique_ptr<DebugRun>(new DebugRun(engine, 0, 1, !cl.dap));
}

DebugRun::~DebugRun() {
    // Only an accepted socket is closed; the standard streams are left open.
    if (socket_ >= 0) ::close(socket_);
}

bool DebugRun::start() {
    return dap_ ? dap_->wait_until_configured() : terminal_->wait_until_started();
}

void DebugRun::poll() {
    if (dap_) dap_->poll(0);
    if (terminal_) terminal_->poll(0);
}

// Only the DAP session receives game output; with the terminal session it is dropped.
void DebugRun::output(std::string_view text) {
    if (dap_) dap_->output(text);
}

void DebugRun::finish(int code) {
    if (dap_) dap_->finish(code);
    if (terminal_) terminal_->finish(code);
}

}  // namespace tarv
