#include "screen/frame_slots.h"

#include <chrono>
#include <iterator>

#include "common/sjis.h"
#include "gfx/frame_ops.h"
#include "gfx/frame_store.h"
#include "gfx/image_load.h"
#include "gfx/touch.h"
#include "screen/screen_services.h"
#include "screen/screen_view.h"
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
void place_finished_loads(const ScreenView& view, const Frame* only) {
    for (const ImageLoadResult& r : view.frames.loads.take_finished(only)) {
        --r.frame->busy;
        finish_image_load(view.services, *r.frame, r);
    }
}

}  // namespace

Frame* validate_frame(const ScreenView& view, ScriptContext& ctx, int number,
                      std::string_view label) {
    if (number < 0 || number >= kFrameSlots) {
        script_fatal(view.vm, ctx, sjis("無効なフレームです"), label);
        return nullptr;
    }
    Frame* f = view.frames.at(number);
    if (f == nullptr) {
        script_fatal(view.vm, ctx, sjis("破棄されたフレームです"), label);
        return nullptr;
    }
    return f;
}

void wait_frame_idle(const ScreenView& view, Frame& f) {
    if (f.busy == 0) return;
    // The window keeps being answered while the loads finish.
    while (!view.frames.loads.wait_finished(&f, kLoadWaitSlice)) view.services.pump_messages();
    place_finished_loads(view, &f);
}

Frame* ready_frame(const ScreenView& view, ScriptContext& ctx, int number, std::string_view label) {
    FramesForDrawing frames(view, ctx);
    Frame* f = frames.use(number, label);
    if (f != nullptr) frames.ready();
    return f;
}

Frame* FramesForDrawing::use(int number, std::string_view label) {
    Frame* f = validate_frame(view_, ctx_, number, label);
    if (f != nullptr && count_ < int(std::size(frames_))) frames_[count_++] = f;
    return f;
}

void FramesForDrawing::ready() {
    for (int i = 0; i < count_; ++i) wait_frame_idle(view_, *frames_[i]);
}

void finish_image_load(ScreenServices& services, Frame& f, const ImageLoadResult& result) {
    if (result.out_of_memory) {
        services.show_message(sjis("メモリ確保が出来ません"), sjis("致命的なエラー"));
    }
    TouchReport report;
    bool drawn = false;
    const bool read = place_image_load(f, result, report, &drawn);
    // Told where the script asked for the load, also when a background
    // load's result comes in later.
    const std::string file = picture_file_name(result.name);
    if (!read && !result.out_of_memory) {
        services.report_file(result.origin, "cannot read the data file", file, {});
    } else if (read && !drawn) {
        services.report_file(result.origin, "cannot decode the picture", file,
                             result.picture.kind == ImageKind::unknown
                                 ? "not a BMP, FD or FE picture; nothing is drawn"
                                 : "damaged picture data; nothing is drawn");
    }
    if (!read) return;
    f.dirty = 1;
    mark_touched(f, report);
}

void flush_frame_touches(const ScreenView& view) {
    place_finished_loads(view, nullptr);
}

void destroy_frame(const ScreenView& view, int number) {
    Frame* f = view.frames.at(number);
    if (f == nullptr) return;
    wait_frame_idle(view, *f);
    notify_released(view.frames, *f);
    view.frames.slots[size_t(number)].reset();
}

bool reallocate_pixels(FrameStore& frames, Frame& f) {
    notify_released(frames, f);
    return replace_pixel_block(f);
}

void destroy_all_frames(const ScreenView& view) {
    for (int i = 0; i < kFrameSlots; ++i) destroy_frame(view, i);
}

}  // namespace tarv
