// Software composition of a 1280x720 screen: a full-screen background and
// 32 alpha sprites of 256x256 (about 3 megapixels a frame) recomposed
// entirely, in frames per second (target: >= 400 on one core), against a
// baseline of memcpy for the background plus pixman OVER for the sprites;
// and moving one 64x64 sprite, whose cost must stay under 5 % of a full
// recomposition (cost_share < 0.05).
#include <cstring>

#include "bench_util.h"

namespace tarv::bench {
namespace {

// The shared scene with the baseline's pixman images over the same sprites.
struct Scene : ComposeScene {
    std::vector<PixmanOver> overs;
    std::unique_ptr<Frame> ref = picture(kW, kH, false, 50);

    Scene() {
        for (int i = 0; i < kSprites; ++i)
            overs.emplace_back(*b.engine.frames.slots[size_t(2 + i)], *ref);
    }
    // memcpy of the background, then pixman OVER of each sprite in place.
    void baseline() {
        std::memcpy(ref->pixels, b.engine.frames.slots[1]->pixels, ref->stride() * kH);
        for (int i = 0; i < kSprites; ++i) {
            PixmanOver& o = overs[size_t(i)];
            pixman_image_composite32(PIXMAN_OP_OVER, o.s->image, nullptr, o.d->image, 0, 0, 0, 0,
                                     int16_t(xs[size_t(i)]), int16_t(ys[size_t(i)]), kSide, kSide);
        }
    }
};

void BM_ComposeFullVsPixman(benchmark::State& state) {
    Scene scene;
    compare(
        state, 1e6, [&] { scene.full(); }, [&] { scene.baseline(); });
    // With units of 1e6, the M/s counters are frames per second.
    state.counters["ours_fps"] = state.counters["ours_M/s"];
    state.counters["base_fps"] = state.counters["base_M/s"];
    state.counters.erase("ours_M/s");
    state.counters.erase("base_M/s");
    state.counters["target_fps"] = 400;
}
BENCHMARK(BM_ComposeFullVsPixman)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_ComposeMoveOneSmallSprite(benchmark::State& state) {
    Scene scene;
    scene.full();
    int step = 0;
    compare(
        state, 1e6, [&] { scene.move_small(++step); }, [&] { scene.full(); });
    state.counters["cost_share"] = 1.0 / state.counters["ratio"];
    state.counters.erase("ratio");
    state.counters["target_cost_share"] = 0.05;
}
BENCHMARK(BM_ComposeMoveOneSmallSprite)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace tarv::bench
