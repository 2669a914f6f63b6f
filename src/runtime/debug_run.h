// A run under the debugger (--dap, --dap-port, --debug): the core, the
// session that drives it, and what the engine does for it while the game
// stands still (the window answered and repainted, the clock held).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "debug/dap_session.h"
#include "debug/debugger.h"
#include "debug/terminal_session.h"

namespace tarv {

struct Engine;
struct CommandLine;

class EngineDebugServices final : public DebugServices {
  public:
    explicit EngineDebugServices(Engine& engine) : engine_(engine) {}
    void idle() override;
    void hold_clock(bool held) override;
    std::string read_game_file(const std::string& path) override;
    std::string locate_source(const std::string& path) override;
    void end_game() override;

  private:
    Engine& engine_;
    uint64_t held_at_ = 0;
};

class DebugRun {
  public:
    // Null (and a message on standard error) when the session cannot be had.
    // A protocol session on a command line without a game folder waits for
    // the client's launch request and takes the folder it names into `cl`.
    static std::unique_ptr<DebugRun> open(Engine& engine, CommandLine& cl);
    ~DebugRun();

    // Before the first pass: the client's configuration (or the terminal's
    // `run`). False when the client went away first.
    bool start();
    // Once per pass: requests that came while the game runs.
    void poll();
    void fault(const ScriptFault& fault) { debugger_.fault(fault); }
    void output(std::string_view text);
    void finish(int code);

  private:
    DebugRun(Engine& engine, int in_fd, int out_fd, bool terminal);
    static std::unique_ptr<DebugRun> open_session(Engine& engine, const CommandLine& cl);

    Engine& engine_;
    EngineDebugServices services_;
    Debugger debugger_;
    std::unique_ptr<DapSession> dap_;
    std::unique_ptr<TerminalSession> terminal_;
    int socket_ = -1;
};

}  // namespace tarv
