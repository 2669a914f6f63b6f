#include "screen/frame_slots.h"

#include <chrono>

#include "common/sjis.h"
#include "runtime/engine.h"
#include "gfx/frame_ops.h"
#include "gfx/image_load.h"
#include "gfx/touch.h"
#include "runtime/diagnostics.h"
#include "runtime/error_log.h"
#include "runtime/window.h"
#include "vm/args.h"

namespace tarv {
namespace {

// Lets the display drop what it keeps of the frame's pixels (a texture).
void notify_released(const FrameStore& store, const Frame& f) {
    if (store.observer != nullptr) store.observer->frame_released(f);
}

// How long one wait for a background load lasts before the window's
// messages are answered again.
constexpr std::chrono::milliseconds kLoadWaitSlice{10};

// Places the finished background loads (all, or only `only`'s) into their
// frames, in the order the loads were asked for.
void place_finished_loads(Engine& engine, const Frame* only) {
    for (const ImageLoadResult& r : engine.frames.loads.take_finished(only)) {
        --r.frame->busy;
        finish_image_load(engine, *r.frame, r);
    }
}

}  // namespace

Frame* frame_at(Engine& engine, int number) {
    return engine.frames.at(number);
}

Frame* validate_frame(Engine& engine, ScriptContext& ctx, int number, std::string_view label) {
    if (number < 0 || number >= kFrameSlots) {
        script_fatal(engine.vm, ctx, sjis("無効なフレームです"), label);
        return nullptr;
    }
    Frame* f = engine.frames.at(number);
    if (f == nullptr) {
        script_fatal(engine.vm, ctx, sjis("破棄されたフレームです"), label);
        return nullptr;
    }
    return f;
}

void wait_frame_idle(Engine& engine, Frame& f) {
    if (f.busy == 0) return;
    // The window keeps being answered while the loads finish.
    while (!engine.frames.loads.wait_finished(&f, kLoadWaitSlice)) pump_messages(engine);
    place_finished_loads(engine, &f);
}

void finish_image_load(Engine& engine, Frame& f, const ImageLoadResult& result) {
    if (result.out_of_memory) {
        show_message(engine, sjis("メモリ確保が出来ません"), sjis("致命的なエラー"));
    }
    TouchReport report;
    bool drawn = false;
    const bool read = place_image_load(f, result, report, &drawn);
    // Told where the script asked for the load, also when a background
    // load's result comes in later.
    const std::string file = picture_file_name(result.name);
    if (!read && !result.out_of_memory) {
        report_file(engine, result.origin, "cannot read the data file", file);
    } else if (read && !drawn) {
        report_file(engine, result.origin, "cannot decode the picture", file,
                    result.picture.kind == ImageKind::unknown
                        ? "not a BMP, FD or FE picture; nothing is drawn"
                        : "damaged picture data; nothing is drawn");
    }
    if (!read) return;
    f.dirty = 1;
    mark_touched(f, report);
}

void flush_frame_touches(Engine& engine) {
    place_finished_loads(engine, nullptr);
}

void destroy_frame(Engine& engine, int number) {
    Frame* f = engine.frames.at(number);
    if (f == nullptr) return;
    wait_frame_idle(engine, *f);
    notify_released(engine.frames, *f);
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
