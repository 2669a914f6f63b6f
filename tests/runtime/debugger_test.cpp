// The debugger driven as a child process: a protocol client runs a headless
// game compiled from source through breakpoints, stepping, variables and a
// fatal error; malformed messages are answered and survived; the terminal
// front end follows a scripted session.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "debug/dap_framing.h"
#include "debug/json.h"
#include "lang/compiler.h"
#include "runtime/headless_game.h"

extern char** environ;

namespace tarv {
namespace {

constexpr const char* kGame =
    "var count = 10;\n"          // 1
    "var name = 11;\n"           // 2
    "name = \"start\";\n"        // 3
    "for (count = 0; count < 5; count++) {\n"  // 4
    "    name = name + \"!\";\n"   // 5
    "}\n"                        // 6
    "call bump(3);\n"            // 7
    "title(name);\n"             // 8
    "end;\n"                     // 9
    "bump:\n"                    // 10
    "    var k = 12;\n"          // 11
    "    argset(k);\n"           // 12
    "    count = count + k;\n"   // 13
    "    return;\n";             // 14

class Debugger : public HeadlessGame {
  protected:
    void TearDown() override {
        stop();
        HeadlessGame::TearDown();
    }
    void compile(const std::string& source) {
        const lang::CompileResult r = lang::compile_text(source, "main.tsc");
        ASSERT_TRUE(r.ok()) << lang::format_errors(r);
        std::ofstream(root / "game" / "obj" / "Lumora.o", std::ios::binary)
            .write(reinterpret_cast<const char*>(r.image.data()), std::streamsize(r.image.size()));
        std::ofstream(root / "game" / "obj" / "Lumora.o.lines") << format_line_table(r.lines);
        std::ofstream(root / "game" / "main.tsc") << source;
    }
    void start(const std::string& mode) {
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        const std::string program = std::string(TARV_BINARY_DIR) + "/tarv";
        std::vector<std::string> args = {program, mode, "--headless", "--user-dir",
                                         (root / "user").string(), "--trace",
                                         (root / "trace.jsonl").string(), (root / "game").string()};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        ASSERT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    }
    // The exit status; the child is killed at the deadline.
    int stop() {
        if (to_ >= 0) close(to_);
        to_ = -1;
        if (pid_ <= 0) return -1;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline_) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            usleep(10000);
        }
        pid_ = -1;
        if (from_ >= 0) close(from_);
        from_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void write_raw(const std::string& bytes) {
        ASSERT_EQ(write(to_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    int request(const std::string& command, const std::string& arguments = "{}") {
        const int seq = next_seq_++;
        write_raw(frame_dap("{\"seq\":" + std::to_string(seq) + ",\"type\":\"request\",\"command\":\"" +
                            command + "\",\"arguments\":" + arguments + "}"));
        return seq;
    }
    // More output, up to the deadline; false when the child closed it.
    bool read_more() {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline_ - std::chrono::steady_clock::now());
        pollfd p{from_, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) return false;
        char buf[4096];
        const ssize_t n = read(from_, buf, sizeof buf);
        if (n <= 0) return false;
        framing_.feed(std::string_view(buf, size_t(n)));
        text_.append(buf, size_t(n));
        return true;
    }
    // The next message that is the response to `seq` or the event `name`.
    Json until(int seq, const std::string& event = "") {
        for (;;) {
            std::string body;
            while (framing_.next(body) == DapFraming::Result::message) {
                auto m = parse_json(body);
                if (!m) continue;
                if (seq > 0 && (*m)["request_seq"].integer() == seq) return *m;
                if (!event.empty() && (*m)["event"].str() == event) return *m;
            }
            if (!read_more()) return Json();
        }
    }
    // The next message of any kind.
    Json next_message() {
        for (;;) {
            std::string body;
            while (framing_.next(body) == DapFraming::Result::message) {
                if (auto m = parse_json(body)) return *m;
            }
            if (!read_more()) return Json();
        }
    }
    Json call(const std::string& command, const std::string& arguments = "{}") {
        return until(request(command, arguments));
    }
    void configure(const std::string& breakpoints, const std::string& filters = "[\"fatal\"]") {
        call("initialize", "{\"adapterID\":\"tarv\"}");
        call("launch", "{}");
        if (!breakpoints.empty()) {
            const Json r = call("setBreakpoints",
                                "{\"source\":{\"path\":\"" + (root / "game" / "main.tsc").string() +
                                    "\"},\"breakpoints\":" + breakpoints + "}");
            EXPECT_TRUE(r["body"]["breakpoints"].items().at(0)["verified"].boolean());
        }
        call("setExceptionBreakpoints", "{\"filters\":" + filters + "}");
        call("configurationDone");
    }
    // The top frame's line and the value of local `name`.
    int top_line() {
        const Json r = call("stackTrace", "{\"threadId\":1}");
        return int(r["body"]["stackFrames"].items().at(0)["line"].integer());
    }
    std::string local(const std::string& name) {
        const Json r = call("variables", "{\"variablesReference\":5}");
        for (const Json& v : r["body"]["variables"].items()) {
            if (v["name"].str() == name) return v["value"].str();
        }
        return "(missing)";
    }

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    int next_seq_ = 1;
    DapFraming framing_;
    std::string text_;
    std::chrono::steady_clock::time_point deadline_;
};

TEST_F(Debugger, BreakpointStackStepSetVariableAndEnd) {
    compile(kGame);
    start("--dap");
    configure("[{\"line\":5,\"condition\":\"count == 2\"}]");
    const Json stopped = until(0, "stopped");
    EXPECT_EQ(stopped["body"]["reason"].str(), "breakpoint");
    EXPECT_EQ(top_line(), 5);
    // The condition held only on the third pass.
    EXPECT_EQ(local("count (v10)"), "2");
    EXPECT_EQ(local("name (v11)"), "\"start!!\"");
    EXPECT_EQ(call("evaluate", "{\"expression\":\"count * 10 + 1\",\"frameId\":1}")["body"]["result"].str(),
              "21");
    EXPECT_FALSE(call("evaluate", "{\"expression\":\"count +\",\"frameId\":1}")["success"].boolean());

    request("next", "{\"threadId\":1}");
    until(0, "stopped");
    EXPECT_EQ(top_line(), 4);  // the loop's step

    // A breakpoint inside the subroutine: its frame and the caller's.
    call("setBreakpoints", "{\"source\":{\"path\":\"main.tsc\"},\"breakpoints\":[{\"line\":13}]}");
    request("continue", "{\"threadId\":1}");
    until(0, "stopped");
    const Json trace = call("stackTrace", "{\"threadId\":1}");
    ASSERT_EQ(trace["body"]["stackFrames"].items().size(), 2u);
    EXPECT_EQ(trace["body"]["stackFrames"].items()[0]["line"].integer(), 13);
    EXPECT_EQ(trace["body"]["stackFrames"].items()[1]["line"].integer(), 7);
    request("stepOut", "{\"threadId\":1}");
    until(0, "stopped");
    EXPECT_EQ(top_line(), 8);

    const Json set = call("setVariable",
                          "{\"variablesReference\":5,\"name\":\"name (v11)\",\"value\":\"\\\"changed\\\"\"}");
    EXPECT_TRUE(set["success"].boolean());
    request("continue", "{\"threadId\":1}");
    EXPECT_EQ(until(0, "exited")["body"]["exitCode"].integer(), 0);
    EXPECT_EQ(stop(), 0);
    EXPECT_NE(read_all(root / "trace.jsonl").find("{\"ev\":\"title\",\"text\":\"changed\"}"),
              std::string::npos);
}

TEST_F(Debugger, FatalErrorStopsAtItsLineAndDisconnectEnds) {
    // The failing statement is the third of a step that no breakpoint
    // watches (the step begins after the title command, at line 4).
    compile("var a = 10;\nvar b = 11;\ntitle(\"t\");\nb = 2;\nb = b * 3;\na = b + \"x\";\nend;\n");
    start("--dap");
    configure("");
    const Json stopped = until(0, "stopped");
    EXPECT_EQ(stopped["body"]["reason"].str(), "exception");
    EXPECT_NE(stopped["body"]["text"].str().find("(main.tsc:6, offset "), std::string::npos)
        << stopped.dump();
    EXPECT_EQ(top_line(), 6);
    call("disconnect");
    EXPECT_EQ(stop(), 3);
}

TEST_F(Debugger, MalformedMessagesAreAnsweredAndSurvived) {
    compile(kGame);
    start("--dap");
    write_raw("Content-Length: x\r\n\r\n");
    EXPECT_FALSE(next_message()["success"].boolean(true));
    write_raw(frame_dap("{not json"));
    EXPECT_FALSE(next_message()["success"].boolean(true));
    const Json unknown = call("fly");
    EXPECT_FALSE(unknown["success"].boolean());
    EXPECT_NE(unknown["message"].str().find("fly"), std::string::npos);
    configure("");
    EXPECT_EQ(until(0, "exited")["body"]["exitCode"].integer(), 0);
    EXPECT_EQ(stop(), 0);
}

TEST_F(Debugger, TerminalSession) {
    compile(kGame);
    start("--debug");
    write_raw("break main.tsc:13\nrun\n");
    while (text_.find("stopped (breakpoint)") == std::string::npos && read_more()) {}
    write_raw("print k + 1\nbt\nset name = \"term\"\nnext\ncontinue\n");
    while (text_.find("the game ended") == std::string::npos && read_more()) {}
    EXPECT_EQ(stop(), 0);
    EXPECT_NE(text_.find("main.tsc:13"), std::string::npos) << text_;
    EXPECT_NE(text_.find("\n4\n"), std::string::npos) << text_;  // k + 1
    EXPECT_NE(text_.find("stopped (step)"), std::string::npos) << text_;
    EXPECT_NE(read_all(root / "trace.jsonl").find("\"text\":\"term\""), std::string::npos);
}

}  // namespace
}  // namespace tarv
