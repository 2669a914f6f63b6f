// The two rectangle copies on a 1280x720 32-bit picture: `copy` against
// memcpy of the same bytes (target: at least 80 % of its bandwidth) and
// `ccopy` from an alpha frame against pixman's OVER on the same pixels
// (target: at least as fast).
#include <cstring>

#include "bench_util.h"
#include "gfx/plot.h"

namespace tarv::bench {
namespace {

void BM_CopyVsMemcpy(benchmark::State& state) {
    BenchEngine b;
    auto src = picture(kW, kH, false, 1), dst = picture(kW, kH, false, 2);
    std::vector<uint8_t> from(src->stride() * kH), to(from.size());
    std::memcpy(from.data(), src->pixels, from.size());
    compare(
        state, kPixels, [&] { copy_rect({*dst, 0, 0}, {*src, 0, 0}, {kW, kH}); },
        [&] {
            std::memcpy(to.data(), from.data(), from.size());
            benchmark::DoNotOptimize(to.data());
        });
    state.counters["target_ratio"] = 0.8;
}
BENCHMARK(BM_CopyVsMemcpy)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_CcopyAlphaVsPixmanOver(benchmark::State& state) {
    BenchEngine b;
    auto src = picture(kW, kH, true, 3), dst = picture(kW, kH, false, 4);
    auto ref = picture(kW, kH, false, 4);
    PixmanOver over(*src, *ref);
    compare(
        state, kPixels, [&] { copy_keyed({*dst, 0, 0}, {*src, 0, 0}, {kW, kH}); }, [&] { over.run(); });
    state.counters["target_ratio"] = 1.0;
}
BENCHMARK(BM_CcopyAlphaVsPixmanOver)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace tarv::bench
