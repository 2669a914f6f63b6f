// The debugger driven as a child process: a protocol client runs a headless
// game compiled from source through breakpoints, stepping, variables and a
// fatal error; malformed messages are answered and survived; the terminal
// front end follows a scripted session.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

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

// A port on 127.0.0.1 that is free now (another program may still take it
// before tarv does).
int free_port() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    const bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0;
    close(s);
    return ok ? ntohs(a.sin_port) : 0;
}

// The address (as /proc/net/tcp writes it: "0100007F" is 127.0.0.1) that
// a socket listening on `port` is bound to; empty while none listens.
std::string listening_address(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the header
    char tail[8];
    std::snprintf(tail, sizeof tail, ":%04X", unsigned(port));
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "0A" && local.size() > 5 && local.ends_with(tail)) return local.substr(0, local.size() - 5);
    }
    return {};
}

// A connected socket to `address`:`port`, or -1.
int connect_to(const char* address, int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, address, &a.sin_addr);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    close(s);
    return -1;
}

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
    void start(const std::string& mode) { spawn({mode}, true); }
    // Starts tarv with `options` on the game (or none), headless; with
    // `piped` its standard input and output are the session's, else nothing.
    void spawn(const std::vector<std::string>& options, bool piped, bool game = true) {
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        const std::string program = std::string(TARV_BINARY_DIR) + "/tarv";
        std::vector<std::string> args = {program};
        args.insert(args.end(), options.begin(), options.end());
        for (const std::string& a : {std::string("--headless"), std::string("--user-dir"),
                                     (root / "user").string(), std::string("--trace"),
                                     (root / "trace.jsonl").string()})
            args.push_back(a);
        if (game) args.push_back((root / "game").string());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (piped) {
            posix_spawn_file_actions_adddup2(&actions, in[0], 0);
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        }
        for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        ASSERT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
        if (!piped) hang_up();
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    }
    // Closes the session's side (one descriptor for a socket).
    void hang_up() {
        if (to_ >= 0) close(to_);
        if (from_ >= 0 && from_ != to_) close(from_);
        to_ = from_ = -1;
    }
    // True once the child has ended (its status kept).
    bool ended() {
        if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = 0;
        return pid_ <= 0;
    }
    // The exit status; the child is killed at the deadline. Its output is
    // read from until it ends (a pipe), a socket is closed at once.
    int stop() {
        if (to_ >= 0) close(to_);
        if (from_ == to_) from_ = -1;
        to_ = -1;
        while (!ended()) {
            if (std::chrono::steady_clock::now() > deadline_) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status_, 0);
                pid_ = 0;
            }
            usleep(10000);
        }
        hang_up();
        if (pid_ < 0) return -1;
        pid_ = -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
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

    pid_t pid_ = -1;  // 0: ended, status_ holds how
    int status_ = 0;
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

TEST_F(Debugger, PortSessionOnLoopbackOnly) {
    compile(kGame);
    // A port another program takes first makes tarv end: another is tried.
    int port = 0;
    for (int attempt = 0; attempt < 3 && port == 0; ++attempt) {
        const int candidate = free_port();
        spawn({"--dap-port", std::to_string(candidate)}, false);
        std::string address;
        while ((address = listening_address(candidate)).empty() && !ended() &&
               std::chrono::steady_clock::now() < deadline_) {
            usleep(10000);
        }
        if (address.empty()) {
            stop();
            continue;
        }
        EXPECT_EQ(address, "0100007F");  // 127.0.0.1, not every address
        port = candidate;
    }
    ASSERT_NE(port, 0);
    // Another loopback address finds nobody listening.
    const int other = connect_to("127.0.0.2", port);
    EXPECT_LT(other, 0);
    if (other >= 0) close(other);
    to_ = from_ = connect_to("127.0.0.1", port);
    ASSERT_GE(to_, 0);
    configure("[{\"line\":5}]");
    EXPECT_EQ(until(0, "stopped")["body"]["reason"].str(), "breakpoint");
    EXPECT_EQ(top_line(), 5);
    EXPECT_TRUE(call("disconnect")["success"].boolean());
    EXPECT_EQ(stop(), 0);
}

// The editor's manifest and launch configuration: valid JSON of one debug
// type, starting tarv with options it has, which then runs the game the
// launch configuration names.
TEST_F(Debugger, VsCodeManifestStartsTheGame) {
    const std::string folder = std::string(TARV_SOURCE_DIR) + "/editors/vscode/";
    const auto package = parse_json(read_all(folder + "package.json"));
    const auto launch = parse_json(read_all(folder + "launch.json"));
    ASSERT_TRUE(package && launch);
    const Json& adapter = (*package)["contributes"]["debuggers"].items().at(0);
    const Json& declared = adapter["configurationAttributes"]["launch"]["properties"];
    for (const Json& c : (*launch)["configurations"].items()) {
        EXPECT_EQ(c["type"].str(), adapter["type"].str());
        for (const std::string& key : c.keys()) {
            const bool known = key == "type" || key == "request" || key == "name" ||
                               key == "debugServer" || declared[key].is_object();
            EXPECT_TRUE(known) << key;
        }
    }
    // A relative "program" would be looked for in the extension's folder:
    // tarv is the runtime, found on the PATH.
    EXPECT_EQ(adapter["program"].kind(), Json::Kind::null);
    EXPECT_EQ(adapter["runtime"].str(), "tarv");
    std::string help;
    if (FILE* p = popen((std::string(TARV_BINARY_DIR) + "/tarv --help").c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) help.append(buf, n);
        pclose(p);
    }
    std::vector<std::string> options;
    for (const Json& a : adapter["runtimeArgs"].items()) {
        EXPECT_NE(help.find("  " + a.str() + " "), std::string::npos) << a.str();
        options.push_back(a.str());
    }

    compile(kGame);
    spawn(options, true, false);
    std::string config = (*launch)["configurations"].items().at(0).dump();
    for (size_t at; (at = config.find("${workspaceFolder}")) != std::string::npos;)
        config.replace(at, 18, root.string());
    call("initialize", "{\"adapterID\":\"tarv\"}");
    EXPECT_TRUE(call("launch", config)["success"].boolean());
    call("configurationDone");
    EXPECT_EQ(until(0, "exited")["body"]["exitCode"].integer(), 0);
    EXPECT_EQ(stop(), 0);
    EXPECT_NE(read_all(root / "trace.jsonl").find("\"ev\":\"title\""), std::string::npos);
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
