/*
 * Runs the debugger from a terminal: commands arrive as text lines on one descriptor, and replies
 * go out as lines on another. poll gathers input bytes in pending_ and runs complete lines only
 * while the game stands still, that is before the first run or during a stop; stopped prints where
 * the stop happened and that source line. Breakpoints are also kept here in breaks_ together with
 * their file, because every break command sends the whole list for that file again, and the
 * debugger replaces that file's breakpoints.
 */
#include "debug/terminal_session.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

namespace tarv {

TerminalSession::TerminalSession(Debugger& debugger, DebugServices& services, int in_fd, int out_fd)
    : debugger_(debugger), services_(services), in_fd_(in_fd), out_fd_(out_fd) {}

// Adds a newline when it is missing and writes until every byte is out, retrying after signal
// interruptions. Any other error, or a write of zero bytes, drops the rest of the line without
// notice.
void TerminalSession::say(const std::string& text) {
    std::string line = text;
    if (line.empty() || line.back() != '\n') line += '\n';
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(out_fd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

// The loop ends only once started_ is set, either by run or continue, or by poll after the input
// is gone.
bool TerminalSession::wait_until_started() {
    say("tarv debugger: break FILE:LINE [if COND], run");
    while (!started_) poll(100);
    return started_;
}

void TerminalSession::finish(int code) {
    say("the game ended with status " + std::to_string(code));
}

void TerminalSession::stopped(const StopEvent& e) {
    const auto frames = debugger_.stack(e.thread);
    std::string where = frames.empty() ? "?" : frames[0].name;
    if (!frames.empty() && frames[0].line > 0)
        where += " (" + frames[0].file + ":" + std::to_string(frames[0].line) + ")";
    // Contexts are shown numbered from zero, while thread numbers start at one.
    say("stopped (" + e.reason + ") in context " + std::to_string(e.thread - 1) + " at " + where +
        (e.text.empty() ? "" : ": " + e.text));
    say(debugger_.source_lines(0, 1));
}

void TerminalSession::poll(int wait_ms) {
    // Lines already read run only while the game stands (before it starts
    // or at a stop); a command that lets it run ends the turn, so the lines
    // after it wait for the next stop.
    if (!started_ || debugger_.is_stopped()) {
        size_t eol;
        bool handled = false;
        while ((eol = pending_.find('\n')) != std::string::npos) {
            std::string line = pending_.substr(0, eol);
            pending_.erase(0, eol + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            command(line);
            handled = true;
            if (started_ && !debugger_.is_stopped()) return;
        }
        if (handled) return;
        // The input is closed and no complete line is left, so a final partial line is never run.
        if (gone_) {
            // No more commands: the game runs on to its end.
            started_ = true;
            debugger_.detach();
            return;
        }
    }
    if (gone_) return;
    pollfd p{in_fd_, POLLIN, 0};
    // A timeout or poll error changes nothing. End of input or a read error marks the input gone,
    // and a later turn then detaches the debugger once no complete lines remain.
    if (::poll(&p, 1, wait_ms) <= 0) return;
    char buf[4096];
    const ssize_t n = ::read(in_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) return;
    if (n <= 0) {
        gone_ = true;
        return;
    }
    pending_.append(buf, size_t(n));
}

void TerminalSession::command(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    std::string rest;
    std::getline(in, rest);
    while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    const int thread = debugger_.stopped_thread();
    // The stopped thread's top frame is addressed as (thread - 1) * 256 + 1, so thread 3 gives
    // 513. The value is 0 when nothing is stopped, which evaluate takes as the stopped context.
    const int frame = thread > 0 ? (thread - 1) * 256 + 1 : 0;
    if (word.empty()) return;
    if (word == "break" || word == "b") {
        // FILE:LINE [if CONDITION]
        BreakpointSpec spec;
        std::string place = rest;
        // The condition is everything after the first " if ", so "main.c:12 if x > 1" gives the
        // place "main.c:12" and the condition "x > 1".
        if (const size_t at = rest.find(" if "); at != std::string::npos) {
            place = rest.substr(0, at);
            spec.condition = rest.substr(at + 4);
        }
        // rfind takes the last colon, so "C:\src\a.c:5" still splits just before the line number;
        // atoi gives 0 for text that is not a number.
        const size_t colon = place.rfind(':');
        if (colon == std::string::npos) return say("usage: break FILE:LINE [if CONDITION]");
        const std::string file = place.substr(0, colon);
        spec.line = std::atoi(place.c_str() + colon + 1);
        // Because the debugger replaces a file's whole set, every stored spec for that file is
        // sent again, and the new breakpoint's state is the last one returned.
        breaks_.emplace_back(file, spec);
        std::vector<BreakpointSpec> specs;
        for (const auto& [f, s] : breaks_) {
            if (f == file) specs.push_back(s);
        }
        const auto states = debugger_.set_line_breakpoints(file, specs);
        const BreakpointState& s = states.back();
        // The number printed counts the stored breakpoints over all files.
        say("breakpoint " + std::to_string(breaks_.size()) + " at " + file + ":" +
            std::to_string(s.line) + (s.verified ? "" : " (no code there yet)"));
    } else if (word == "delete") {
        // Only the local list and the offset breakpoints are cleared; the debugger keeps each
        // file's line breakpoints until the next break command for that file sends its new list.
        breaks_.clear();
        debugger_.set_offset_breakpoints({});
        say("breakpoints deleted (on their files' next break command)");
    } else if (word == "run" || word == "r" || word == "continue" || word == "c") {
        started_ = true;
        debugger_.resume();
    } else if (word == "step" || word == "s") {
        debugger_.step(0, StepKind::in);
    } else if (word == "next" || word == "n") {
        debugger_.step(0, StepKind::over);
    } else if (word == "finish") {
        debugger_.step(0, StepKind::out);
    } else if (word == "print" || word == "p") {
        std::string error;
        const auto v = debugger_.evaluate(frame, rest, error);
        say(v ? *v : "error: " + error);
    } else if (word == "set") {
        const size_t eq = rest.find('=');
        if (eq == std::string::npos) return say("usage: set NAME = EXPRESSION");
        std::string name = rest.substr(0, eq);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        std::string error;
        // References are built as frame * 4 plus a scope number. The name is tried in scope 1 and
        // then in scope 2, so frame 513 tries 2053 and then 2054, and any error shown comes from
        // the second try.
        auto v = debugger_.set_variable(frame * 4 + 1, name, rest.substr(eq + 1), error);
        if (!v) v = debugger_.set_variable(frame * 4 + 2, name, rest.substr(eq + 1), error);
        say(v ? name + " = " + *v : "error: " + error);
    } else if (word == "backtrace" || word == "bt") {
        for (const FrameInfo& f : debugger_.stack(thread)) {
            say("  " + f.name + (f.line ? " " + f.file + ":" + std::to_string(f.line) : ""));
        }
    } else if (word == "list" || word == "l") {
        say(debugger_.source_lines(std::atoi(rest.c_str()), 10));
    } else if (word == "threads") {
        for (const auto& [id, name] : debugger_.threads()) say("  " + name);
    } else if (word == "quit" || word == "q") {
        // gone_ stops further reading, and resume lets a stopped game go on before end_game is
        // called.
        gone_ = true;
        debugger_.resume();
        services_.end_game();
    } else {
        say("unknown command '" + word +
            "' (break, delete, run, continue, step, next, finish, print, set, backtrace, list, "
            "threads, quit)");
    }
}

}  // namespace tarv
