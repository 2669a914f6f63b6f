// Fuzzes the script machine: the input bytes are run as a script image in a
// headless engine for a bounded number of steps. Every command a random
// image reaches runs for real; files go to a private temporary folder (game
// folder, user folder, HOME and the XDG folders all point there; the working
// directory is left alone, libFuzzer reads its corpus paths relative to it),
// and the headless platform's virtual clock keeps waits from blocking.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "screen/frame_slots.h"
#include "runtime/engine.h"
#include "gfx/frame_ops.h"
#include "platforms/headless/headless_platform.h"
#include "vm/context.h"
#include "vm/interpreter.h"

namespace {

constexpr int kSteps = 2000;

std::filesystem::path& sandbox() {
    static std::filesystem::path folder;
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("tarv_fuzz_vm_" + std::to_string(::getpid()));
    fs::create_directories(dir / "game");
    fs::create_directories(dir / "user");
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    sandbox() = dir;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(sandbox(), ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarv::PlatformOptions options;
    options.headless = true;
    options.user_dir = sandbox() / "user";
    tarv::HeadlessPlatform platform(options);
    tarv::Engine engine(platform);
    engine.files.game_folder = sandbox() / "game";
    tarv::build_draw_tables(engine.frames.tables, engine.rng);
    tarv::ScriptContext* ctx = tarv::create_context(engine.vm, 0);
    if (!ctx) return 0;
    ctx->code.owned.assign(data, data + size);
    ctx->code.data = ctx->code.owned.data();
    ctx->code.size = int32_t(size);
    ctx->code.pc = 0;
    ctx->code.cached = false;
    ctx->ended = false;
    ctx->name = "fuzz";
    for (int k = 0; k < kSteps && !ctx->ended && !engine.shell.quit_flag; ++k)
        tarv::run_step(engine.vm, *ctx);
    tarv::destroy_all_frames(engine.screen_view);
    return 0;
}
