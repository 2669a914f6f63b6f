// Shared pieces of the benchmarks beside the workloads of workloads.h:
// processor time, pixman images over the same pixels, and a loop that times
// our routine and its baseline alternately in one run so that their ratio
// is not skewed by load that comes and goes.
#pragma once

#include <benchmark/benchmark.h>
#include <pixman.h>
#include <time.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "workloads.h"

namespace tarv::bench {

// Processor time of this thread: other programs sharing the cores do not
// count towards it.
inline double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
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
