#include "screen/frame_slots.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "common/sjis.h"
#include "engine.h"
#include "gfx/frame_ops.h"
#include "gfx/touch.h"
#include "shell/window.h"
#include "vm/args.h"

namespace tarv {
namespace {

// Lets the display drop what it keeps of the frame's pixels (a texture).
void notify_released(const FrameStore& store, const Frame& f) {
    if (store.observer != nullptr) store.observer->frame_released(f);
}

void drop_pending_touches(FrameStore& store, const Frame* f) {
    std::lock_guard<std::mutex> lock(store.touch_mutex);
    auto& v = store.pending_touches;
    v.erase(std::remove_if(v.begin(), v.end(), [f](const PendingTouch& t) { return t.frame == f; }),
            v.end());
}

}  // namespace

Frame* frame_at(Engine& engine, int number) {
    return engine.frames.at(number);
}

Frame* validate_frame(Engine& engine, ScriptContext& ctx, int number, std::string_view label) {
    if (number < 0 || number >= kFrameSlots) {
        script_fatal(engine, ctx, sjis("無効なフレームです"), label);
        return nullptr;
    }
    Frame* f = engine.frames.at(number);
    if (f == nullptr) {
        script_fatal(engine, ctx, sjis("破棄されたフレームです"), label);
        return nullptr;
    }
    return f;
}

void wait_frame_idle(Engine& engine, Frame& f) {
    if (f.busy.load(std::memory_order_acquire) == 0) return;
    while (f.busy.load(std::memory_order_acquire) != 0) pump_messages(engine);
    flush_frame_touches(engine);
}

void flush_frame_touches(Engine& engine) {
    std::vector<PendingTouch> touches;
    {
        std::lock_guard<std::mutex> lock(engine.frames.touch_mutex);
        touches.swap(engine.frames.pending_touches);
    }
    for (const PendingTouch& t : touches) {
        t.frame->dirty = 1;
        if (t.has_rect) {
            TouchReport r;
            r.add(t.x0, t.y0);
            r.add(t.x1, t.y1);
            mark_touched(*t.frame, r);
        }
    }
}

void destroy_frame(Engine& engine, int number) {
    Frame* f = engine.frames.at(number);
    if (f == nullptr) return;
    wait_frame_idle(engine, *f);
    notify_released(engine.frames, *f);
    drop_pending_touches(engine.frames, f);
    engine.frames.slots[size_t(number)].reset();
}

bool reallocate_pixels(Engine& engine, Frame& f) {
    notify_released(engine.frames, f);
    return replace_pixel_block(f);
}

void destroy_all_frames(Engine& engine) {
    for (int i = 0; i < kFrameSlots; ++i) destroy_frame(engine, i);
}

void build_draw_tables(Engine& engine) {
    build_draw_tables(engine.frames.tables, engine.rng);
}

}  // namespace tarv
