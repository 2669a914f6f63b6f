// Shared pieces of the drawing benchmarks: an engine on the headless
// platform, test pictures, pixman images over the same pixels, and a loop
// that times our routine and its baseline alternately in one run so that
// their ratio is not skewed by load that comes and goes.
#pragma once

#include <benchmark/benchmark.h>
#include <pixman.h>
#include <time.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "screen/frame_slots.h"
#include "runtime/engine.h"
#include "gfx/frame_ops.h"
#include "platforms/headless/headless_platform.h"

namespace tarv::bench {

constexpr int kW = 1280, kH = 720;
constexpr double kPixels = double(kW) * double(kH);

// Processor time of this thread: other programs sharing the cores do not
// count towards it.
inline double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct BenchEngine {
    HeadlessPlatform platform;
    Engine engine{platform};
    BenchEngine() {
        engine.shell.window_open = true;
        platform.create_window({});
        build_draw_tables(engine.frames.tables, engine.rng);
    }
    ~BenchEngine() { destroy_all_frames(engine.screen_view); }
};

// A 32-bit frame filled with gradients and grain. With `alpha`, the frame
// is an alpha frame whose alpha bytes are random (some 0, some 255, most in
// between), as anti-aliased sprite art has.
inline std::unique_ptr<Frame> picture(int w, int h, bool alpha, uint32_t seed) {
    auto f = create_frame(w, h, 32, 0);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(f->pixels + size_t(y) * f->stride());
        for (int x = 0; x < w; ++x) {
            uint32_t r = uint32_t(x * 255 / w), g = uint32_t(y * 255 / h),
                     b = (uint32_t(x + y) + rng() % 16) & 255;
            uint32_t a = 0;
            if (alpha) {
                uint32_t k = rng() % 8;
                a = k == 0 ? 0 : k == 1 ? 255 : rng() % 256;
            }
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    f->has_alpha = alpha ? 1 : 0;
    return f;
}

// A pixman image over a frame's pixels (the stored row order; the
// benchmarks composite whole frames, where the order does not matter).
struct PixmanImage {
    pixman_image_t* image = nullptr;
    PixmanImage(Frame& f, pixman_format_code_t format) {
        image = pixman_image_create_bits(format, f.width, f.height,
                                         reinterpret_cast<uint32_t*>(f.pixels), int(f.stride()));
    }
    ~PixmanImage() { pixman_image_unref(image); }
    PixmanImage(const PixmanImage&) = delete;
    PixmanImage& operator=(const PixmanImage&) = delete;
};

// pixman's OVER of a premultiplied copy of `src` onto `dst`.
struct PixmanOver {
    std::unique_ptr<Frame> premultiplied;
    std::unique_ptr<PixmanImage> s, d;
    PixmanOver(const Frame& src, Frame& dst) {
        premultiplied = create_frame(src.width, src.height, 32, 0);
        auto* in = reinterpret_cast<const uint32_t*>(src.pixels);
        auto* out = reinterpret_cast<uint32_t*>(premultiplied->pixels);
        for (size_t i = 0; i < size_t(src.width) * size_t(src.height); ++i) {
            uint32_t c = in[i], a = c >> 24;
            auto m = [a](uint32_t v) { return (v * a + 127) / 255; };
            out[i] = a << 24 | m(c >> 16 & 255) << 16 | m(c >> 8 & 255) << 8 | m(c & 255);
        }
        s = std::make_unique<PixmanImage>(*premultiplied, PIXMAN_a8r8g8b8);
        d = std::make_unique<PixmanImage>(dst, PIXMAN_a8r8g8b8);
    }
    void run() {
        pixman_image_composite32(PIXMAN_OP_OVER, s->image, nullptr, d->image, 0, 0, 0, 0, 0, 0,
                                 uint16_t(premultiplied->width), uint16_t(premultiplied->height));
    }
};

// Runs `ours` and `base` alternately, each once per iteration, and reports
// both speeds (millions of `units` per second of processor time) and
// `ratio` = our speed / the baseline's. The benchmark's own time is the sum.
template <class Ours, class Base>
void compare(benchmark::State& state, double units, Ours ours, Base base) {
    double t_ours = 0, t_base = 0;
    for (auto _ : state) {
        double t0 = cpu_seconds();
        ours();
        double t1 = cpu_seconds();
        base();
        double t2 = cpu_seconds();
        t_ours += t1 - t0;
        t_base += t2 - t1;
        benchmark::ClobberMemory();
    }
    double n = double(state.iterations());
    state.counters["ours_M/s"] = units * n / t_ours / 1e6;
    state.counters["base_M/s"] = units * n / t_base / 1e6;
    state.counters["ratio"] = t_base / t_ours;
}

}  // namespace tarv::bench
