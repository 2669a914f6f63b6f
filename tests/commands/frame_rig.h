// An engine with a headless platform and one script context, for running
// commands as a script would (the machine pops their arguments and runs the
// bound handler), plus small pixel helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "common/sjis.h"
#include "runtime/engine.h"
#include "gfx/blend_frames.h"
#include "gfx/frame_ops.h"
#include "platforms/headless/headless_platform.h"
#include "screen/frame_slots.h"
#include "vm/args.h"
#include "vm/command_set.h"
#include "vm/context.h"
#include "vm/interpreter.h"
#include "vm/value.h"
#include "vm/var_store.h"

namespace tarv::frame_test {

// The platform is a template parameter so a test can stand in a headless
// platform that fails in chosen ways.
template <class PlatformType = HeadlessPlatform>
struct RigOn {
    RigOn() : engine(platform) {
        engine.vm_host.bind_commands(command_handlers());
        engine.shell.window_open = true;
        platform.create_window({});
        ctx = create_context(engine.vm, 0);
        ctx->ended = false;
        ctx->name = "main";
        static std::atomic<int> counter{0};
        folder = std::filesystem::temp_directory_path() /
                 ("tarv_frames_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(folder);
        engine.files.game_folder = folder;
        build_draw_tables(engine.frames.tables, engine.rng);
        engine.vm_host.bind_commands(command_handlers());
    }
    ~RigOn() {
        destroy_all_frames(engine.screen_view);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream f(folder / name, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Runs a command with integer arguments (script order); returns the
    // pushed integer, or -999 when nothing was pushed.
    int32_t run(const char* name, std::initializer_list<int32_t> args) {
        for (int32_t a : args) push_int(engine.vm, *ctx, a);
        return finish(name, int32_t(args.size()));
    }
    // Runs a command over the `argc` arguments already pushed.
    int32_t finish(const char* name, int32_t argc) {
        const int32_t sp = ctx->sp;
        dispatch(name);
        if (ctx->sp < sp - argc + 1) return -999;
        Value* v = nullptr;
        pop_raw(*ctx, v);
        int32_t r = v && v->type == VT_INT ? v->i : -998;
        pool_release(engine.vm, v);
        return r;
    }
    // Runs a command and leaves its result on the stack.
    void call(const char* name, std::initializer_list<int32_t> args) {
        for (int32_t a : args) push_int(engine.vm, *ctx, a);
        dispatch(name);
    }
    // Runs a command by name on the stack as it is.
    void dispatch(const char* name) {
        const CommandRow* row = find_command_row(name);
        EXPECT_NE(row, nullptr) << name;
        if (row) dispatch_command(engine.vm, *ctx, row->id);
    }
    // The text a command left on the stack.
    std::string pop_text() {
        Value* v = nullptr;
        if (!pop_raw(*ctx, v) || v == nullptr || v->type != VT_STRING) return "<none>";
        std::string t = engine.vm.pool.text(v);
        pool_release(engine.vm, v);
        return t;
    }
    // The last fatal box's text (UTF-8), or "" when none was shown.
    std::string last_box() const {
        const auto& boxes = platform.shown_boxes();
        return boxes.empty() ? std::string() : boxes.back().text_utf8;
    }
    Frame& frame(int number) { return *engine.frames.at(number); }

    PlatformType platform;
    Engine engine;
    ScriptContext* ctx = nullptr;
    std::filesystem::path folder;
};

using Rig = RigOn<>;

// Pixel (x, y) from the top-left corner, read and written raw.
inline constexpr auto& px = testing_frames::get;
inline constexpr auto& set_px = testing_frames::set;

}  // namespace tarv::frame_test
