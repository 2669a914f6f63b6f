// The debugger in the terminal: commands read a line at a time (break,
// delete, step, next, finish, continue, print, set, backtrace, list,
// threads, quit), answers and stops written as plain lines.
#pragma once

#include <string>

#include "debug/debugger.h"

namespace tarv {

class TerminalSession final : public DebugFrontend {
  public:
    TerminalSession(Debugger& debugger, DebugServices& services, int in_fd, int out_fd);

    // Reads commands until `run` or `continue` starts the game (true), or
    // the input ends or asks to quit (false).
    bool wait_until_started();
    void finish(int code);

    void stopped(const StopEvent& event) override;
    void poll(int wait_ms) override;

  private:
    void command(const std::string& line);
    void say(const std::string& text);

    Debugger& debugger_;
    DebugServices& services_;
    int in_fd_;
    int out_fd_;
    std::string pending_;
    bool started_ = false;
    bool gone_ = false;
    std::vector<std::pair<std::string, BreakpointSpec>> breaks_;
};

}  // namespace tarv
