// An engine on a headless platform (with a recording GPU device for the
// gpu back-end) and a 320 x 240 screen, the test films made once per run,
// and helpers that run the movie commands and read the picture shown.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "commands/command_table.h"
#include "gfx/frame_ops.h"
#include "movie/movie_audio.h"
#include "movie/movie_maker.h"
#include "runtime/engine.h"
#include "screen/display.h"
#include "screen/frame_slots.h"
#include "screen/recording_gpu.h"
#include "screen/update.h"
#include "vm/args.h"
#include "vm/command_set.h"
#include "vm/context.h"
#include "vm/interpreter.h"
#include "vm/value.h"

namespace tarv::movie_test {

constexpr int kScreenW = 320, kScreenH = 240;

// The films every test reads, made on first use in a folder of the run
// that goes when the program ends.
struct Films {
    std::filesystem::path folder;
    std::filesystem::path mpeg1;   // 160 x 120, 90 frames at 30 a second, MP2 tone 8000
    std::filesystem::path mpeg4;   // 160 x 120, 90 frames, PCM tone 6000
    std::filesystem::path quiet;   // MPEG-4, 60 frames, PCM tone 3000
    std::filesystem::path twelve;  // 64 x 48 MPEG-4, 12 s at 10 a second, PCM 437 Hz

    Films() {
        folder =
            std::filesystem::temp_directory_path() / ("tarv_movies_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        mpeg1 = folder / "one.avi";
        mpeg4 = folder / "four.avi";
        quiet = folder / "quiet.avi";
        EXPECT_TRUE(make_film(mpeg1, FilmSpec{}));
        EXPECT_TRUE(make_film(mpeg4, FilmSpec{"mpeg4", "pcm_s16le", 160, 120, 90, 30, 6000}));
        EXPECT_TRUE(make_film(quiet, FilmSpec{"mpeg4", "pcm_s16le", 160, 120, 60, 30, 3000}));
        twelve = folder / "twelve.avi";
        FilmSpec long_film{"mpeg4", "pcm_s16le", 64, 48, 120, 10, 6000};
        long_film.tone_hz = 437;  // no whole number of samples a cycle: every place differs
        EXPECT_TRUE(make_film(twelve, long_film));
    }
    ~Films() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    Films(const Films&) = delete;
    Films& operator=(const Films&) = delete;

    static const Films& get() {
        static const Films films;
        return films;
    }
};

// The sound of a container decoded in one go from frame `first`: what the
// player must put into the output.
inline std::vector<int16_t> whole_sound(MovieContainer& container, int64_t first = 0) {
    std::vector<int16_t> out;
    SoundDecoder decoder(container);
    decoder.start_at(first);
    std::vector<int16_t> piece(4096 * 2);
    while (size_t n = decoder.read(piece.data(), 4096)) {
        out.insert(out.end(), piece.begin(), piece.begin() + std::ptrdiff_t(n * 2));
        if (n < 4096) break;
    }
    return out;
}

struct MovieRig {
    explicit MovieRig(bool gpu = false) : engine(platform) {
        platform.has_device = gpu;
        engine.vm_host.bind_commands(command_handlers());
        platform.create_window({});
        engine.shell.window_open = true;
        ctx = create_context(engine.vm, 0);
        ctx->ended = false;
        build_draw_tables(engine.frames.tables, engine.rng);
        engine.files.game_folder = Films::get().folder;
        display_select(engine.screen_view, true, gpu);
        run("scrinit", {kScreenW, kScreenH, 32, 8});
        show();
    }
    ~MovieRig() { destroy_all_frames(engine.screen_view); }

    int32_t run(const char* name, std::initializer_list<int32_t> args) {
        for (int32_t a : args) push_int(engine.vm, *ctx, a);
        const int32_t sp = ctx->sp;
        dispatch(name);
        if (ctx->sp < sp - int32_t(args.size()) + 1) return -999;
        Value* v = nullptr;
        pop_raw(*ctx, v);
        const int32_t r = v && v->type == VT_INT ? v->i : -998;
        pool_release(engine.vm, v);
        return r;
    }
    void dispatch(const char* name) {
        const CommandRow* c = find_command_row(name);
        EXPECT_NE(c, nullptr) << name;
        if (c) dispatch_command(engine.vm, *ctx, c->id);
    }
    void movieplay(const std::string& name, int x, int y, int w, int h, int volume = 0) {
        push_string(engine.vm, *ctx, name);
        for (int a : {x, y, w, h, volume}) push_int(engine.vm, *ctx, a);
        dispatch("movieplay");
        start = platform.now_ms();
    }
    int state() { return run("moviestate", {}); }
    // Moves the clock to `ms` after the movie's start and runs a screen update.
    void at(uint64_t ms) {
        platform.sleep_until_ms(start + ms);
        show();
    }
    void show() {
        engine.vm.scripts_ran = true;
        update_screen(engine.screen_view);
    }
    // The pixel shown at (x, y), without its alpha byte.
    uint32_t shown(int x, int y) {
        if (platform.has_device) {
            const auto picture = platform.device.picture(kScreenW, kScreenH);
            return picture[size_t(y) * kScreenW + size_t(x)] & 0xFFFFFFu;
        }
        int w = 0, h = 0;
        const auto& image = platform.presented_image(w, h);
        if (x < 0 || y < 0 || x >= w || y >= h) return 0xDEADu;
        return image[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu;
    }
    // The frame number the colour at (x, y) stands for, -1 for none.
    int frame_at(int x, int y) { return frame_of_colour(shown(x, y)); }

    gpu_test::GpuTestPlatform platform;
    Engine engine;
    ScriptContext* ctx = nullptr;
    uint64_t start = 0;
};

}  // namespace tarv::movie_test
