/*
 * Builds the shared benchmark workloads, each on its own BenchEngine: a headless engine with a
 * window and draw tables. `picture` makes seeded test frames. `Script` assembles source into a
 * script context and steps it a fixed number of times. `ComposeScene` loads frame slots and
 * sprites, then recomposes either the whole screen or only the area a moving sprite left and
 * entered. The dirty marks are always cleared after composing, so each call starts from a clean
 * screen.
 */
#include "workloads.h"

#include <random>

#include "asm/assembler.h"
#include "commands/command_table.h"
#include "screen/compose.h"
#include "screen/screen_create.h"
#include "screen/sprites.h"
#include "vm/context.h"
#include "vm/interpreter.h"
#include "vm/vm_state.h"

namespace tarv::bench {

BenchEngine::BenchEngine() {
    engine.shell.window_open = true;
    platform.create_window({});
    build_draw_tables(engine.frames.tables, engine.rng);
}

// Frees the frames that the screen view holds, which `ComposeScene` fills in its slots.
BenchEngine::~BenchEngine() {
    destroy_all_frames(engine.screen_view);
}

std::unique_ptr<Frame> picture(int w, int h, bool alpha, uint32_t seed) {
    auto f = create_frame(w, h, 32, 0);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(f->pixels + size_t(y) * f->stride());
        for (int x = 0; x < w; ++x) {
            // The red and green gradients run from 0 up to just under 255; for w = 256 at x = 255,
            // 255*255/256 gives 254. Blue is a diagonal plus 0 to 15 of grain, wrapped by the
            // mask.
            uint32_t r = uint32_t(x * 255 / w), g = uint32_t(y * 255 / h),
                     b = (uint32_t(x + y) + rng() % 16) & 255;
            uint32_t a = 0;
            if (alpha) {
                uint32_t k = rng() % 8;
                // One pixel in 8 is fully transparent, one in 8 opaque, and the rest get a random
                // alpha.
                a = k == 0 ? 0 : k == 1 ? 255 : rng() % 256;
            }
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    f->has_alpha = alpha ? 1 : 0;
    return f;
}

const char* const kArithmetic = R"(
.equ I, 10
.equ S, 11
    pushv I
    pushi 0
    set
    eos
    pushv S
    pushi 0
    set
    eos
top:
    pushv I
    pushv I
    pushi 1
    add
    set
    eos
    pushv S
    pushv S
    pushv I
    add
    set
    eos
    pushl top
    pushv I
    pushi.32 1000000000
    ge
    sifgoto
    pushv I
    pushi 0
    set
    eos
    pushl top
    sgoto
)";

Script::Script(const char* source, bool translated) {
    b.engine.vm.translated = translated;
    b.engine.vm_host.bind_commands(command_handlers());  // the commands a script may call
    AsmResult r = assemble(source);
    ctx = create_context(b.engine.vm, 0);
    // When assembly or context creation fails, `ok` stays false and the script must not be run.
    if (!r.ok() || !ctx) return;
    own_image(ctx->code, r.image);
    // The ended flag is cleared so that `run_step` executes the code.
    ctx->ended = false;
    ctx->name = "bench";
    ok = true;
}

bool Script::run(int steps) {
    for (int k = 0; k < steps; ++k) run_step(b.engine.vm, *ctx);
    // Each step leaves the stack nearly empty, so a depth of 8 or more shows a loop that leaks
    // entries.
    return !ctx->ended && !b.engine.shell.quit_flag && ctx->sp < 8;
}

ComposeScene::ComposeScene() {
    Engine& e = b.engine;
    screen_init(e.screen_view, kW, kH, 32, 64);
    e.frames.slots[1] = picture(kW, kH, false, 51);
    add_sprite(0, 1, 0, 0, 0);
    for (int i = 0; i < kSprites; ++i) {
        e.frames.slots[size_t(2 + i)] = picture(kSide, kSide, true, uint32_t(60 + i));
        // Positions spread over 1024 by 464, so every 256-pixel sprite fits on the 1280x720
        // screen. For example, i = 7 gives x = 1057 % 1024 = 33 and y = 679 % 464 = 215.
        int x = (i * 151) % (kW - kSide), y = (i * 97) % (kH - kSide);
        add_sprite(1 + i, 2 + i, x, y, 1 + i);
        xs.push_back(x);
        ys.push_back(y);
    }
    // Slot and sprite 40 hold the small sprite, at priority 100, above the big ones (1 to 32).
    e.frames.slots[40] = picture(kSmall, kSmall, true, 40);
    add_sprite(40, 40, 100, 100, 100);
}

void ComposeScene::add_sprite(int n, int frame, int x, int y, int priority) {
    Sprite& sp = b.engine.screen.screen->sprites[size_t(n)];
    sprite_reset_fields(sp);
    sp.used = 1;
    sp.frame_ref = frame;
    const Frame& f = *b.engine.frames.slots[size_t(frame)];
    // The source and drawn sizes equal the frame's, so the sprite draws unscaled.
    sp.src_w = sp.w = f.width;
    sp.src_h = sp.h = f.height;
    sp.x = x;
    sp.y = y;
    sp.priority = priority;
    draw_list_insert(b.engine.screen, n, priority);
}

void ComposeScene::full() {
    // Marking the whole screen forces every pixel to be composed again.
    mark_screen_dirty(b.engine.screen);
    compose_software(b.engine.screen_view);
    reset_dirty(b.engine.screen);
}

void ComposeScene::move_small(int step) {
    ScreenState& s = b.engine.screen;
    Sprite& sp = s.screen->sprites[40];
    mark_sprite_dirty(s, sp);
    // Marking before and after the move dirties both the old and new places. x cycles over 100 to
    // 699; step 650 gives 150.
    sp.x = 100 + step % 600;
    mark_sprite_dirty(s, sp);
    compose_software(b.engine.screen_view);
    reset_dirty(s);
}

}  // namespace tarv::bench
