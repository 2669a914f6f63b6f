/*
 * Runs one debug-protocol client session over a pair of file descriptors, either a socket or plain
 * pipes. Incoming bytes go through DapFraming; handle parses each body as JSON, and request
 * answers it by calling the Debugger. send frames and writes every response and event, numbered
 * from one shared seq_ counter. Start-up calls wait_until_launched, then wait_until_configured,
 * both driving poll; after that, poll is called repeatedly with a wait time. accept_dap_client
 * provides the socket by waiting for a single local connection.
 */
#include "debug/dap_session.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarv {
namespace {

#ifdef MSG_NOSIGNAL
// MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; where it is missing, the flag is 0.
constexpr int kNoSignal = MSG_NOSIGNAL;
#else
constexpr int kNoSignal = 0;
#endif

}  // namespace

DapSession::DapSession(Debugger& debugger, DebugServices& services, int in_fd, int out_fd)
    : debugger_(debugger), services_(services), in_fd_(in_fd), out_fd_(out_fd) {}

void DapSession::send(const Json& message) {
    // After a failed write the client counts as gone, and every later message is dropped.
    if (gone_) return;
    const std::string bytes = frame_dap(message.dump());
    size_t done = 0;
    while (done < bytes.size()) {
        // On a socket the client's going away is an error here, not a
        // signal that ends the program.
        ssize_t n = -1;
        // send is tried first; ENOTSOCK means the descriptor is not a socket, and from then on
        // plain write is used for good.
        if (!plain_fd_) {
            n = ::send(out_fd_, bytes.data() + done, bytes.size() - done, kNoSignal);
            if (n < 0 && errno == ENOTSOCK) plain_fd_ = true;
        }
        if (plain_fd_) n = ::write(out_fd_, bytes.data() + done, bytes.size() - done);
        // Interrupted calls are retried, and partial writes continue from done until the whole
        // frame is out.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            gone_ = true;
            return;
        }
        done += size_t(n);
    }
}

void DapSession::respond(const Json& request, bool success, Json body, const std::string& message) {
    Json r = Json::object();
    // Responses and events share seq_, so the numbers keep increasing across both.
    r.set("seq", seq_++);
    r.set("type", "response");
    // request_seq and command echo the request so the client can match the answer to it.
    r.set("request_seq", request["seq"].integer());
    r.set("success", success);
    r.set("command", request["command"].str());
    if (!message.empty()) r.set("message", message);
    r.set("body", std::move(body));
    send(r);
}

void DapSession::event(const char* name, Json body) {
    Json e = Json::object();
    e.set("seq", seq_++);
    e.set("type", "event");
    e.set("event", name);
    e.set("body", std::move(body));
    send(e);
}

// Handles the messages read so far, but none after a launch while the
// start waits for one; true when there were any.
bool DapSession::handle_read() {
    bool any = false;
    std::string body;
    // The loop stops once a launch has been handled while wait_until_launched holds, leaving later
    // messages buffered for the next poll.
    while (!gone_ && !(hold_after_launch_ && launched_)) {
        const DapFraming::Result r = framing_.next(body);
        if (r == DapFraming::Result::none) break;
        any = true;
        // A header the framing could not use gets a failed response with seq 0 and an empty
        // command, with the reason as the message.
        if (r == DapFraming::Result::error) {
            Json bad = Json::object();
            bad.set("seq", 0);
            bad.set("command", "");
            respond(bad, false, Json::object(), body);
            continue;
        }
        handle(body);
    }
    return any;
}

void DapSession::poll(int wait_ms) {
    if (gone_) return;
    // Messages left from an earlier read (those after the launch) come first.
    if (handle_read()) return;
    // Waits up to wait_ms for input; a timeout or a poll error just returns.
    pollfd p{in_fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, wait_ms);
    if (ready <= 0) return;
    char buf[65536];
    // At most 64 KiB is read per call; the rest waits for the next poll.
    const ssize_t n = ::read(in_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) return;
    // Besides end of file, any read error other than EINTR is treated the same way.
    if (n <= 0) {
        // The client went away: the game ends as on disconnect.
        gone_ = true;
        debugger_.resume();
        services_.end_game();
        return;
    }
    framing_.feed(std::string_view(buf, size_t(n)));
    handle_read();
}

void DapSession::handle(std::string_view body) {
    const auto message = parse_json(body);
    // Anything that is not a JSON object with type "request" is answered with a failure, echoing
    // seq and command when the object is one.
    if (!message || !message->is_object() || (*message)["type"].str() != "request") {
        Json bad = Json::object();
        bad.set("seq", message && message->is_object() ? (*message)["seq"].integer() : 0);
        bad.set("command", message && message->is_object() ? (*message)["command"].str() : "");
        respond(bad, false, Json::object(), message ? "not a request" : "bad JSON");
        return;
    }
    request(*message);
}

bool DapSession::wait_until_launched() {
    // The hold makes handle_read stop right after the launch request, so the caller can act on the
    // launch before any later request is handled. Polls every 100 ms until launch or attach, a
    // disconnect, or the client leaving.
    hold_after_launch_ = true;
    while (!launched_ && !gone_ && !ended_) poll(100);
    hold_after_launch_ = false;
    return launched_;
}

bool DapSession::wait_until_configured() {
    while (!configured_ && !gone_ && !ended_) poll(100);
    return configured_;
}

void DapSession::output(std::string_view text) {
    Json body = Json::object();
    body.set("category", "stderr");
    // Sent as stderr output with a newline added, one event per call.
    body.set("output", std::string(text) + "\n");
    event("output", std::move(body));
}

void DapSession::finish(int code) {
    // Only the first call sends exited and then terminated; later calls do nothing.
    if (finished_) return;
    finished_ = true;
    Json body = Json::object();
    body.set("exitCode", code);
    event("exited", std::move(body));
    event("terminated");
}

void DapSession::stopped(const StopEvent& e) {
    Json body = Json::object();
    body.set("reason", e.reason);
    body.set("threadId", e.thread);
    body.set("allThreadsStopped", true);
    if (!e.text.empty()) body.set("text", e.text);
    // For an exception stop, the text is also given as the description.
    if (e.reason == "exception") body.set("description", e.text);
    event("stopped", std::move(body));
}

void DapSession::request(const Json& r) {
    const std::string command = r["command"].str();
    const Json& args = r["arguments"];
    // The capabilities response goes out before the initialized event, which asks the client to
    // send its breakpoints and then configurationDone.
    if (command == "initialize") {
        Json caps = Json::object();
        caps.set("supportsConfigurationDoneRequest", true);
        caps.set("supportsConditionalBreakpoints", true);
        caps.set("supportsHitConditionalBreakpoints", true);
        caps.set("supportsSetVariable", true);
        caps.set("supportsEvaluateForHovers", true);
        // There are two exception filters: fatal script errors, on by default, and warnings, off
        // by default.
        Json filters = Json::array();
        Json fatal = Json::object();
        fatal.set("filter", "fatal");
        fatal.set("label", "Fatal script errors");
        fatal.set("default", true);
        filters.push(std::move(fatal));
        Json warn = Json::object();
        warn.set("filter", "warning");
        warn.set("label", "Script warnings");
        warn.set("default", false);
        filters.push(std::move(warn));
        caps.set("exceptionBreakpointFilters", std::move(filters));
        respond(r, true, std::move(caps));
        event("initialized");
    } else if (command == "launch" || command == "attach") {
        if (args["stopOnEntry"].boolean()) debugger_.stop_on_entry();
        launch_game_ = args["game"].str();
        launched_ = true;
        respond(r, true);
    } else if (command == "setBreakpoints") {
        // The path falls back to the source name. Each breakpoint keeps its line, condition and
        // hit condition, and the reply lists the state the debugger returns for each.
        const std::string path = args["source"]["path"].str(args["source"]["name"].str());
        std::vector<BreakpointSpec> specs;
        for (const Json& b : args["breakpoints"].items()) {
            specs.push_back({int(b["line"].integer()), b["condition"].str(), b["hitCondition"].str()});
        }
        Json list = Json::array();
        for (const BreakpointState& s : debugger_.set_line_breakpoints(path, specs)) {
            Json b = Json::object();
            b.set("id", s.id);
            b.set("verified", s.verified);
            b.set("line", s.line);
            list.push(std::move(b));
        }
        Json body = Json::object();
        body.set("breakpoints", std::move(list));
        respond(r, true, std::move(body));
    } else if (command == "setExceptionBreakpoints") {
        // Filter names other than these two are ignored; an empty list turns off both kinds of
        // stop.
        bool fatal = false, warning = false;
        for (const Json& f : args["filters"].items()) {
            fatal |= f.str() == "fatal";
            warning |= f.str() == "warning";
        }
        debugger_.stop_on_faults(fatal, warning);
        respond(r, true);
    } else if (command == "configurationDone") {
        configured_ = true;
        respond(r, true);
    } else if (command == "threads") {
        Json list = Json::array();
        for (const auto& [id, name] : debugger_.threads()) {
            Json t = Json::object();
            t.set("id", id);
            t.set("name", name);
            list.push(std::move(t));
        }
        Json body = Json::object();
        body.set("threads", std::move(list));
        respond(r, true, std::move(body));
    } else if (command == "stackTrace") {
        Json list = Json::array();
        const auto frames = debugger_.stack(int(args["threadId"].integer()));
        for (const FrameInfo& f : frames) {
            Json j = Json::object();
            j.set("id", f.id);
            j.set("name", f.name);
            j.set("line", f.line);
            // Columns are not tracked, so every frame reports column 1.
            j.set("column", 1);
            if (!f.file.empty()) {
                Json source = Json::object();
                // The source name is the file's last path part, cut at either a slash or a
                // backslash.
                const size_t cut = f.file.find_last_of("/\\");
                source.set("name", cut == std::string::npos ? f.file : f.file.substr(cut + 1));
                source.set("path", f.file);
                j.set("source", std::move(source));
            }
            char ref[16];
            // The frame's offset as at least four upper-case hex digits; e.g. offset 26 gives
            // "001A".
            std::snprintf(ref, sizeof ref, "%04X", unsigned(f.offset));
            j.set("instructionPointerReference", ref);
            list.push(std::move(j));
        }
        Json body = Json::object();
        body.set("stackFrames", std::move(list));
        body.set("totalFrames", int(frames.size()));
        respond(r, true, std::move(body));
    } else if (command == "scopes") {
        Json list = Json::array();
        for (const auto& [name, ref] : debugger_.scopes(int(args["frameId"].integer()))) {
            Json s = Json::object();
            s.set("name", name);
            s.set("variablesReference", ref);
            // Only the Globals scope is marked expensive, which lets clients fetch it only when
            // asked.
            s.set("expensive", name == "Globals");
            list.push(std::move(s));
        }
        Json body = Json::object();
        body.set("scopes", std::move(list));
        respond(r, true, std::move(body));
    } else if (command == "variables") {
        Json list = Json::array();
        for (const VariableInfo& v : debugger_.variables(int(args["variablesReference"].integer()))) {
            Json j = Json::object();
            j.set("name", v.name);
            j.set("value", v.value);
            j.set("variablesReference", v.reference);
            list.push(std::move(j));
        }
        Json body = Json::object();
        body.set("variables", std::move(list));
        respond(r, true, std::move(body));
    } else if (command == "setVariable") {
        std::string error;
        const auto v = debugger_.set_variable(int(args["variablesReference"].integer()),
                                              args["name"].str(), args["value"].str(), error);
        Json body = Json::object();
        if (v) body.set("value", *v);
        // Success follows whether a value came back; on failure the debugger's error becomes the
        // message.
        respond(r, v.has_value(), std::move(body), error);
    } else if (command == "evaluate") {
        std::string error;
        const auto v = debugger_.evaluate(int(args["frameId"].integer()), args["expression"].str(), error);
        Json body = Json::object();
        if (v) {
            body.set("result", *v);
            // Results carry variablesReference 0, so they are never expandable.
            body.set("variablesReference", 0);
        }
        respond(r, v.has_value(), std::move(body), error);
    } else if (command == "continue") {
        Json body = Json::object();
        body.set("allThreadsContinued", true);
        // The response is sent before resuming, so the client sees it before anything the resumed
        // game reports.
        respond(r, true, std::move(body));
        debugger_.resume();
    } else if (command == "next" || command == "stepIn" || command == "stepOut") {
        respond(r, true);
        // next, stepIn and stepOut map to over, in and out for the given thread.
        debugger_.step(int(args["threadId"].integer()),
                       command == "next" ? StepKind::over
                                         : command == "stepIn" ? StepKind::in : StepKind::out);
    } else if (command == "pause") {
        respond(r, true);
        debugger_.pause();
    } else if (command == "disconnect" || command == "terminate") {
        // ended_ also ends a running wait_until_launched or wait_until_configured loop; the
        // response goes out before the game is told to end.
        ended_ = true;
        respond(r, true);
        debugger_.resume();
        services_.end_game();
    } else {
        // Unknown commands fail with a message naming them.
        respond(r, false, Json::object(), "unknown request '" + command + "'");
    }
}

// Returns the connected client's descriptor, or -1 with error set from errno.
int accept_dap_client(int port, std::string& error) {
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    if (server < 0) {
        error = std::strerror(errno);
        return -1;
    }
    const int one = 1;
    ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // this machine only
    if (::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(server, 1) != 0) {
        error = std::strerror(errno);
        ::close(server);
        return -1;
    }
    // Blocks until a client connects. The listening socket is closed either way, so no second
    // client can connect.
    const int client = ::accept(server, nullptr, nullptr);
    if (client < 0) error = std::strerror(errno);
    ::close(server);
    return client;
}

}  // namespace tarv
