// The blended, scaled and turned copies on 1280x720 pictures, each against
// its pixman baseline in the same run: blendcopy of two plain frames and
// acopy of three alpha frames against OVER (targets: ratio >= 1), zcopy 2x
// enlargement against pixman's nearest scaling (target: ratio >= 0.5), and
// copyrot in megapixels per second (target: >= 100).
#include "bench_util.h"
#include "gfx/blend_copy.h"
#include "gfx/rotate_copy.h"
#include "gfx/zoom_copy.h"

namespace tarv::bench {
namespace {

void BM_BlendcopyVsPixmanOver(benchmark::State& state) {
    auto src = picture(kW, kH, false, 5), dst = picture(kW, kH, false, 6);
    auto alpha = picture(kW, kH, true, 7), ref = picture(kW, kH, false, 8);
    // pixman composites onto its own frame, ref, so our output never becomes the baseline's input.
    PixmanOver over(*alpha, *ref);
    int rate = 0;
    compare(
        state, kPixels,
        [&] {
            // Stepping by 37 modulo 256, an odd step, visits all 256 rates before any repeats: 0,
            // 37, 74 and onward.
            rate = (rate + 37) & 255;
            // dst is both the destination and the first source, so the blend runs in place.
            blend_copy({*dst, 0, 0}, {*dst, 0, 0}, {*src, 0, 0}, {kW, kH}, rate);
        },
        [&] { over.run(); });
    state.counters["target_ratio"] = 1.0;
}
BENCHMARK(BM_BlendcopyVsPixmanOver)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_AcopyThreeAlphaVsPixmanOver(benchmark::State& state) {
    auto a = picture(kW, kH, true, 9), b = picture(kW, kH, true, 10);
    auto dst = picture(kW, kH, true, 11);
    auto ref = picture(kW, kH, false, 12);
    PixmanOver over(*b, *ref);
    int rate = 0;
    compare(
        state, kPixels,
        [&] {
            rate = (rate + 37) & 255;
            // This time the destination is a third alpha frame, separate from both sources.
            blend_copy({*dst, 0, 0}, {*a, 0, 0}, {*b, 0, 0}, {kW, kH}, rate);
        },
        [&] { over.run(); });
    state.counters["target_ratio"] = 1.0;
}
BENCHMARK(BM_AcopyThreeAlphaVsPixmanOver)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

void BM_ZcopyDoubleVsPixmanNearest(benchmark::State& state) {
    auto src = picture(kW / 2, kH / 2, false, 13), dst = picture(kW, kH, false, 14);
    auto ref = picture(kW, kH, false, 15);
    // x8r8g8b8 ignores the top byte, so pixman treats both pictures as opaque.
    PixmanImage s(*src, PIXMAN_x8r8g8b8), d(*ref, PIXMAN_x8r8g8b8);
    pixman_transform_t t;
    // A pixman transform maps destination coordinates to source coordinates. The factor 0.5 makes
    // destination pixel (x, y) read source pixel (x/2, y/2), so each source pixel fills 2x2.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(s.image, &t);
    pixman_image_set_filter(s.image, PIXMAN_FILTER_NEAREST, nullptr, 0);
    compare(
        state, kPixels,
        [&] { zoom_copy({*dst, 0, 0}, {kW, kH}, {*src, 0, 0}, {kW / 2, kH / 2}); },
        [&] {
            pixman_image_composite32(PIXMAN_OP_SRC, s.image, nullptr, d.image, 0, 0, 0, 0, 0, 0,
                                     kW, kH);
        });
    state.counters["target_ratio"] = 0.5;
}
BENCHMARK(BM_ZcopyDoubleVsPixmanNearest)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_RotateCopy(benchmark::State& state) {
    auto src = picture(kW, kH, false, 16), dst = picture(kW, kH, false, 17);
    float angle = 0.0f;
    for (auto _ : state) {
        // The angle changes each iteration, so every pass computes a different rotation rather
        // than repeating one.
        angle += 0.1f;
        rotate_copy({*dst, 0, 0}, {kW, kH}, *src, {0, 0}, {float(kW - 1), float(kH - 1)}, angle);
    }
    // Items are pixels, so the items-per-second figure reads directly against the 100 Mpx/s
    // target.
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
    state.counters["target_Mpx/s"] = 100;
}
BENCHMARK(BM_RotateCopy)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace tarv::bench
