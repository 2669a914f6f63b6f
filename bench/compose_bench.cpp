// Software composition of a 1280x720 screen: a full-screen background and
// 32 alpha sprites of 256x256 (about 3 megapixels a frame) recomposed
// entirely, in frames per second (target: >= 400 on one core), against a
// baseline of memcpy for the background plus pixman OVER for the sprites;
// and moving one 64x64 sprite, whose cost must stay under 5 % of a full
// recomposition (cost_share < 0.05).
#include <cstring>

#include "bench_util.h"
#include "screen/compose.h"
#include "screen/screen_create.h"
#include "screen/sprites.h"

namespace tarv::bench {
namespace {

constexpr int kSprites = 32, kSide = 256, kSmall = 64;

struct Scene {
    BenchEngine b;
    std::vector<PixmanOver> overs;
    std::unique_ptr<Frame> ref = picture(kW, kH, false, 50);
    std::vector<int> xs, ys;

    Scene() {
        Engine& e = b.engine;
        screen_init(e.screen_view, kW, kH, 32, 64);
        e.frames.slots[1] = picture(kW, kH, false, 51);
        add_sprite(0, 1, 0, 0, 0);
        for (int i = 0; i < kSprites; ++i) {
            e.frames.slots[size_t(2 + i)] = picture(kSide, kSide, true, uint32_t(60 + i));
            int x = (i * 151) % (kW - kSide), y = (i * 97) % (kH - kSide);
            add_sprite(1 + i, 2 + i, x, y, 1 + i);
            xs.push_back(x);
            ys.push_back(y);
            overs.emplace_back(*e.frames.slots[size_t(2 + i)], *ref);
        }
        e.frames.slots[40] = picture(kSmall, kSmall, true, 40);
        add_sprite(40, 40, 100, 100, 100);
    }
    void add_sprite(int n, int frame, int x, int y, int priority) {
        Sprite& sp = b.engine.screen.screen->sprites[size_t(n)];
        sprite_reset_fields(sp);
        sp.used = 1;
        sp.frame_ref = frame;
        const Frame& f = *b.engine.frames.slots[size_t(frame)];
        sp.src_w = sp.w = f.width;
        sp.src_h = sp.h = f.height;
        sp.x = x;
        sp.y = y;
        sp.priority = priority;
        draw_list_insert(b.engine.screen, n, priority);
    }
    void full() {
        mark_screen_dirty(b.engine.screen);
        compose_software(b.engine.screen_view);
        reset_dirty(b.engine.screen);
    }
    void move_small(int step) {
        ScreenState& s = b.engine.screen;
        Sprite& sp = s.screen->sprites[40];
        mark_sprite_dirty(s, sp);
        sp.x = 100 + step % 600;
        mark_sprite_dirty(s, sp);
        compose_software(b.engine.screen_view);
        reset_dirty(s);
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
    compare(state, 1e6, [&] { scene.full(); }, [&] { scene.baseline(); });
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
    compare(state, 1e6, [&] { scene.move_small(++step); }, [&] { scene.full(); });
    state.counters["cost_share"] = 1.0 / state.counters["ratio"];
    state.counters.erase("ratio");
    state.counters["target_cost_share"] = 0.05;
}
BENCHMARK(BM_ComposeMoveOneSmallSprite)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace tarv::bench
