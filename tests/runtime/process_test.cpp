// The program itself run as a child process: help and version before
// anything else, a clean stop on SIGTERM that keeps the settings, a second
// signal that ends it at once, and no invisible window without a display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/wav_writer.h"
#include "runtime/headless_game.h"
#include "runtime/settings.h"

extern char** environ;

namespace tarv {
namespace {

class Process : public HeadlessGame {
  protected:
    // Starts build/tarv with `args`, its stderr into a file; the pid.
    pid_t start(const std::vector<std::string>& args, char** env = environ) {
        const std::string program = std::string(TARV_BINARY_DIR) + "/tarv";
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string err = (root / "stderr.txt").string();
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    // The exit status, or 128 + the signal that ended it; -2 when the
    // process outlived `seconds` (it is then killed and reaped).
    static int wait_for(pid_t pid, int seconds = 120) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            const pid_t got = waitpid(pid, &status, WNOHANG);
            if (got == pid) break;
            if (got < 0) return -1;
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -2;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    int run_to_end(const std::vector<std::string>& args, char** env = environ) {
        return wait_for(start(args, env));
    }
    std::string errors() const { return read_all(root / "stderr.txt"); }
    // Waits up to 20 s for `file` to hold `bytes`.
    static bool wait_for_content(const fs::path& file, const std::string& bytes) {
        for (int k = 0; k < 2000; ++k) {
            if (read_all(file) == bytes) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::vector<std::string> headless_args(std::vector<std::string> extra) const {
        std::vector<std::string> args = {"--headless", "--user-dir", (root / "user").string(),
                                         "--trace", (root / "trace.jsonl").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back((root / "game").string());
        return args;
    }
};

// A game that never ends by itself; its virtual clock runs as fast as the
// machine does, so the run lasts until it is stopped.
constexpr const char* kForever = "top:\n  pushi 16\n  cmd wait\n  pushl top\n  cmd goto\n";

TEST_F(Process, HelpAndVersionComeFirst) {
    EXPECT_EQ(run_to_end({"--no-such-option", "--help"}), 0);
    EXPECT_EQ(run_to_end({"--frames", "x", "-h"}), 0);
    EXPECT_EQ(run_to_end({"--version", "--trace"}), 0);
    EXPECT_EQ(run_to_end({"--no-such-option"}), 2);
    EXPECT_NE(errors().find("unknown option --no-such-option"), std::string::npos) << errors();
}

TEST_F(Process, SigtermStopsCleanlyAndKeepsTheSettings) {
    script("Lumora", kForever);
    const pid_t pid = start(headless_args({}));
    // The run marker replaces the settings file while the game runs.
    ASSERT_TRUE(wait_for_content(root / "user" / "Lumora.cfg", run_marker_bytes()));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(wait_for(pid), 1);
    const std::string cfg = read_all(root / "user" / "Lumora.cfg");
    EXPECT_NE(cfg, run_marker_bytes());
    EXPECT_EQ(cfg.rfind("! ", 0), std::string::npos) << cfg;  // a whole settings file again
    EXPECT_NE(errors().find("tarv: stopping on SIGTERM"), std::string::npos) << errors();
    const std::string trace = read_all(root / "trace.jsonl");
    EXPECT_NE(trace.find("\"text\":\"ゲームを終了しました\""), std::string::npos);
    EXPECT_NE(trace.find("{\"ev\":\"exit\",\"code\":1,"), std::string::npos) << trace;

    // The next start finds a clean settings file: no abnormal-end notice.
    EXPECT_EQ(run_to_end(headless_args({"--frames", "3"})), 0);
    EXPECT_EQ(read_all(root / "trace.jsonl").find("起動時の情報"), std::string::npos);
}

TEST_F(Process, NoDisplayMeansNoWindowAndExitStatus1) {
    script("Lumora", kForever);
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            v.rfind("SDL_VIDEODRIVER=", 0) == 0)
            continue;
        vars.push_back(v);
    }
    std::vector<char*> env;
    for (std::string& v : vars) env.push_back(v.data());
    env.push_back(nullptr);
    const int code =
        run_to_end({"--user-dir", (root / "user").string(), (root / "game").string()}, env.data());
    EXPECT_EQ(code, 1) << errors();
    EXPECT_NE(errors().find("tarv: cannot open a window; run with --headless"), std::string::npos)
        << errors();
}

TEST_F(Process, ExitStatusOfEachCause) {
    script("Lumora", "  end\n");
    EXPECT_EQ(run_to_end(headless_args({})), 0);
    EXPECT_EQ(run_to_end(headless_args({"--scale", "99"})), 2);
    EXPECT_NE(errors().find("from 1 to 16"), std::string::npos) << errors();
    script("Lumora", "  cmd goto\n");
    EXPECT_EQ(run_to_end(headless_args({})), 3);
    EXPECT_NE(errors().find("tarv: fatal script error in script 'Lumora' at offset 0000 (goto)"),
              std::string::npos)
        << errors();
    fs::remove(root / "game" / "obj" / "Lumora.o");
    EXPECT_EQ(run_to_end(headless_args({})), 1);
}

// A virtual display for window runs: Xvfb on a display of its own, stopped
// and reaped on destruction. `ok()` is false when Xvfb is not installed or
// did not come up.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        if (!fs::exists("/usr/bin/Xvfb")) return;
        const int number = 150 + int(::getpid() % 500);
        name_ = ":" + std::to_string(number);
        std::vector<std::string> args = {"/usr/bin/Xvfb", name_,       "-screen", "0",
                                         "800x600x24",    "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(number);
        for (int k = 0; k < 500 && pid_ > 0 && !fs::exists(socket); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        up_ = pid_ > 0 && fs::exists(socket);
    }
    ~VirtualDisplay() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    bool ok() const { return up_; }
    const std::string& name() const { return name_; }

  private:
    pid_t pid_ = -1;
    bool up_ = false;
    std::string name_;
};

// The environment for a window on `display`, without a driver choice and
// with `extra` variables. The system's D-Bus library, which SDL's window
// code loads, keeps a buffer to the end; a sanitizer build must not count it
// against us.
std::vector<std::string> window_environment(const VirtualDisplay& display,
                                            std::vector<std::string> extra) {
    std::vector<std::string> vars = {"DISPLAY=" + display.name()};
    std::string asan = "ASAN_OPTIONS=detect_leaks=0";
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("ASAN_OPTIONS=", 0) == 0)
            asan = v + ":detect_leaks=0";
        else if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
                 v.rfind("SDL_VIDEODRIVER=", 0) != 0 && v.rfind("SDL_AUDIODRIVER=", 0) != 0)
            vars.push_back(v);
    }
    vars.push_back(asan);
    vars.insert(vars.end(), extra.begin(), extra.end());
    return vars;
}

// The message box on `display`: the top-level window without a class (the
// game's window has one), as a hex id; empty when none is up.
// Boxes are found by their window, so that a key reaches them whatever has
// the keyboard focus.
std::string box_window(const VirtualDisplay& display) {
    const std::string command =
        "DISPLAY=" + display.name() + " xwininfo -root -children 2>/dev/null";
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, f)) {
            const std::string line = buf;
            const size_t id = line.find("0x");
            if (id != std::string::npos && line.find(": ()") != std::string::npos) {
                out = line.substr(id, line.find(' ', id) - id);
                break;
            }
        }
        pclose(f);
    }
    return out;
}

// Waits up to `seconds` for a box on `display`; its id or empty.
std::string wait_for_box(const VirtualDisplay& display, int seconds) {
    for (int k = 0; k < seconds * 10; ++k) {
        std::string id = box_window(display);
        if (!id.empty()) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

// Answers the box on `display` with Enter until `pid` ends, within `seconds`;
// the exit status as wait_for gives it. The key goes again when the process
// lives on: on a loaded machine the first window found can be one that is
// still being made, and the key sent to it is lost.
int answer_boxes_until_exit(const VirtualDisplay& display, pid_t pid, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string box = box_window(display);
        if (!box.empty()) {
            const std::string key = "DISPLAY=" + display.name() + " xdotool key --window " + box +
                                    " Return >/dev/null 2>&1";
            (void)std::system(key.c_str());
        }
        int status = 0;
        for (int k = 0; k < 20; ++k) {
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    int status = 0;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
}

struct Environment {
    explicit Environment(std::vector<std::string> v) : vars(std::move(v)) {
        for (std::string& s : vars) pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    char** get() { return pointers.data(); }
    std::vector<std::string> vars;
    std::vector<char*> pointers;
};

TEST_F(Process, ExitStatusInAWindow) {
    VirtualDisplay display;
    if (!display.ok()) GTEST_SKIP() << "no Xvfb";
    Environment env(window_environment(display, {"SDL_AUDIODRIVER=dummy"}));
    // A settings file, so that no settings dialog waits for a player.
    script("Lumora", "  end\n");
    ASSERT_EQ(run_to_end(headless_args({"--frames", "2"})), 0);
    const std::vector<std::string> window = {"--user-dir", (root / "user").string(),
                                             (root / "game").string()};

    script("Lumora", kForever);
    std::vector<std::string> args = {"--frames", "20"};
    args.insert(args.end(), window.begin(), window.end());
    EXPECT_EQ(wait_for(start(args, env.get()), 60), 0) << errors();

    // The fatal box is answered with Enter, sent to the box's window.
    script("Lumora", "  cmd goto\n");
    const pid_t pid = start(window, env.get());
    EXPECT_EQ(answer_boxes_until_exit(display, pid, 60), 3) << errors();
    EXPECT_NE(errors().find("fatal script error in script 'Lumora'"), std::string::npos)
        << errors();
}

// No sound device: the device box opens at the first sound; a SIGTERM while
// it waits for the player ends the box and the game through the normal
// shut-down, and leaves no box behind.
TEST_F(Process, SigtermWhileABoxIsOpen) {
    VirtualDisplay display;
    if (!display.ok()) GTEST_SKIP() << "no Xvfb";
    Environment env(window_environment(display, {"SDL_AUDIODRIVER=no-such-driver"}));
    script("Lumora", "  end\n");
    ASSERT_EQ(run_to_end(headless_args({"--frames", "2"})), 0);
    WavWriter click;
    const int16_t silence[64] = {};
    ASSERT_TRUE(click.open(root / "game" / "click.wav", 44100, 2) && click.write(silence, 32) &&
                click.close());
    script("Lumora", std::string("  wavplay \"click.wav\", 0, 0, 0, 0\n") + kForever);
    const pid_t pid = start({"--user-dir", (root / "user").string(), "--trace",
                             (root / "trace.jsonl").string(), (root / "game").string()},
                            env.get());
    const std::string box = wait_for_box(display, 30);
    ASSERT_FALSE(box.empty()) << "no box appeared: " << errors();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const auto signalled = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_for(pid, 20), 1) << errors();
    // Within a second as a rule; the bound allows for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
    EXPECT_TRUE(box_window(display).empty()) << "the box stayed on the screen";
    EXPECT_NE(errors().find("tarv: stopping on SIGTERM"), std::string::npos) << errors();
    const std::string trace = read_all(root / "trace.jsonl");
    EXPECT_NE(trace.find("サウンドカードが見つかりません"), std::string::npos) << trace;
    EXPECT_NE(trace.find("{\"ev\":\"exit\",\"code\":1,"), std::string::npos) << trace;
    EXPECT_NE(read_all(root / "user" / "Lumora.cfg"), run_marker_bytes());
}

}  // namespace
}  // namespace tarv
