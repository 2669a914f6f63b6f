// The workloads that both the native benchmarks and the browser's bench
// page time, so that the two figures measure the same work: an engine on
// the headless platform, test pictures, the script machine's arithmetic
// loop, and the full software composition of a 1280x720 screen.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/frame_ops.h"
#include "platforms/headless/headless_platform.h"
#include "runtime/engine.h"
#include "screen/frame_slots.h"

namespace tarv::bench {

constexpr int kW = 1280, kH = 720;
constexpr double kPixels = double(kW) * double(kH);

struct BenchEngine {
    HeadlessPlatform platform;
    Engine engine{platform};
    BenchEngine();
    ~BenchEngine();
};

// A 32-bit frame filled with gradients and grain. With `alpha`, the frame
// is an alpha frame whose alpha bytes are random (some 0, some 255, most in
// between), as anti-aliased sprite art has.
std::unique_ptr<Frame> picture(int w, int h, bool alpha, uint32_t seed);

// i = i + 1; s = s + i; loop while i < 10^9 (one step, 17 opcodes).
extern const char* const kArithmetic;

// A script of the machine's assembly on an engine of its own, run step by
// step (translated: the fast form the engine runs; else the reference
// interpreter).
struct Script {
    BenchEngine b;
    ScriptContext* ctx = nullptr;
    bool ok = false;
    Script(const char* source, bool translated);
    // False when the script stopped or its stack grew.
    bool run(int steps);
};

// A full-screen background and 32 alpha sprites of 256x256 (about 3
// megapixels a frame), and a 64x64 sprite that can move.
struct ComposeScene {
    static constexpr int kSprites = 32, kSide = 256, kSmall = 64;
    BenchEngine b;
    std::vector<int> xs, ys;  // the big sprites' places
    ComposeScene();
    // Recomposes the whole screen.
    void full();
    // Moves the small sprite by a step and recomposes what changed.
    void move_small(int step);

  private:
    void add_sprite(int n, int frame, int x, int y, int priority);
};

}  // namespace tarv::bench
