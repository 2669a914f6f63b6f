// A game folder of assembled scripts in a temporary folder, and whole runs
// of it on a fresh headless platform with the trace read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "runtime/engine.h"
#include "platforms/headless/headless_platform.h"
#include "runtime/startup.h"
#include "asm/assembler.h"

namespace tarv {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a missing file gives an empty string.
inline std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds, for each test, a tree holding game/obj for compiled scripts, user for the user folder,
// and config.
class HeadlessGame : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep concurrent processes and tests apart, and remove_all
        // clears whatever an earlier crashed run left behind.
        root = fs::temp_directory_path() /
               ("tarv_startup_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "game" / "obj");
        fs::create_directories(root / "user");
        fs::create_directories(root / "config");
        // Pointing the XDG variables into root keeps configuration and data lookups out of the
        // real home folder.
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root); }

    void script(const std::string& name, const std::string& source) {
        AsmResult r = assemble(source);
        // ASSERT returns early on a failed assembly, so no object file is written and the first
        // error is shown.
        ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0].text);
        std::ofstream(root / "game" / "obj" / (name + ".o"), std::ios::binary)
            .write(reinterpret_cast<const char*>(r.image.data()), std::streamsize(r.image.size()));
    }

    // Runs with a fresh headless platform; returns the exit status.
    int run(std::vector<std::string> args, PlatformOptions options = {}) {
        // These two settings are forced over whatever the caller passed.
        options.headless = true;
        options.user_dir = root / "user";
        // A fresh platform and engine for every run, so boxes and state from an earlier run do not
        // carry over.
        platform = std::make_unique<HeadlessPlatform>(options);
        std::string error;
        if (!options.input_file.empty()) {
            EXPECT_TRUE(platform->load_input(options.input_file, error)) << error;
        }
        engine = std::make_unique<Engine>(*platform);
        engine->vm_host.bind_commands(command_handlers());
        // The fixed flags go first and the game folder last, so the caller's arguments sit between
        // them.
        args.insert(args.begin(), {"--headless", "--trace", (root / "trace.jsonl").string(),
                                   "--user-dir", (root / "user").string()});
        args.push_back((root / "game").string());
        const int code = run_on_engine(*engine, args);
        // The trace is read back after every run and replaces the previous one.
        trace = read_all(root / "trace.jsonl");
        return code;
    }
    bool traced(const std::string& fragment) const {
        return trace.find(fragment) != std::string::npos;
    }
    std::string last_line() const {
        std::string t = trace;
        if (!t.empty() && t.back() == '\n') t.pop_back();
        // With a single line rfind gives npos, and npos + 1 wraps to 0, so the whole trace is
        // returned.
        return t.substr(t.rfind('\n') + 1);
    }
    fs::path cfg() const { return root / "user" / "Lumora.cfg"; }

    fs::path root;
    std::unique_ptr<HeadlessPlatform> platform;
    std::unique_ptr<Engine> engine;
    std::string trace;
};

}  // namespace tarv
