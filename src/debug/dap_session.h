// The debug protocol's session over a pair of file descriptors (standard
// input and output, or one socket): it reads framed requests, answers them
// from the debugger core and sends the stopped, output, exited and
// terminated events. Nothing here blocks the game except the waits the core
// asks for while it is stopped.
#pragma once

#include <string>
#include <string_view>

#include "debug/dap_framing.h"
#include "debug/debugger.h"
#include "debug/json.h"

namespace tarv {

class DapSession final : public DebugFrontend {
  public:
    DapSession(Debugger& debugger, DebugServices& services, int in_fd, int out_fd);

    // Answers requests until the client has sent launch (or attach), and
    // leaves the later ones for now; false when the client went first.
    bool wait_until_launched();
    // The launch request's game folder ("game"); empty when it named none.
    const std::string& launch_game() const { return launch_game_; }
    // Answers requests until the client has sent configurationDone (true),
    // or has gone or disconnected (false).
    bool wait_until_configured();
    // The engine's diagnostic lines, as output events.
    void output(std::string_view text);
    // The game has ended with `code`.
    void finish(int code);
    bool gone() const { return gone_; }

    // DebugFrontend.
    void stopped(const StopEvent& event) override;
    void poll(int wait_ms) override;

    // Handles one message body (public for tests of the reader).
    void handle(std::string_view body);

  private:
    void send(const Json& message);
    void respond(const Json& request, bool success, Json body = Json::object(),
                 const std::string& message = {});
    void event(const char* name, Json body = Json::object());
    void request(const Json& r);
    bool handle_read();

    Debugger& debugger_;
    DebugServices& services_;
    int in_fd_;
    int out_fd_;
    DapFraming framing_;
    int seq_ = 1;
    bool configured_ = false;
    bool launched_ = false;
    bool ended_ = false;  // disconnect or terminate
    bool hold_after_launch_ = false;
    std::string launch_game_;
    bool gone_ = false;
    bool finished_ = false;
    bool plain_fd_ = false;  // the output is no socket (a pipe, a terminal)
};

// A listening socket on 127.0.0.1:port and the one client it accepts; -1
// (and `error`) when it cannot be had.
int accept_dap_client(int port, std::string& error);

}  // namespace tarv
