// The engine's frame slots as commands and start-up use them: frame numbers
// checked with the script's error report, waits on background loads, frames
// readied for drawing, and destruction that tells the display back-end.
#pragma once

#include <string_view>

#include "gfx/frame.h"

namespace tarv {

class ScreenServices;
struct FrameStore;
struct ImageLoadResult;
struct ScreenView;
struct ScriptContext;

// The frame behind a script's number, or null after a fatal script error
// ("無効なフレームです" / "破棄されたフレームです") with `label` as the place.
Frame* validate_frame(const ScreenView& view, ScriptContext& ctx, int number,
                      std::string_view label);
// Waits until no background load for the frame is queued or decoding,
// answering the window's messages meanwhile, then places those loads'
// pictures into the frame (in the order they were asked for).
void wait_frame_idle(const ScreenView& view, Frame& frame);

// A frame ready for drawing: the number validated (null after the fatal
// report), then the frame waited idle.
Frame* ready_frame(const ScreenView& view, ScriptContext& ctx, int number, std::string_view label);

// The frames of a drawing command that uses several, readied the same way
// in two steps: every number is validated as it is named (the first bad one
// stops the command with its report, before any wait), and ready() then
// waits for every frame named, in order.
class FramesForDrawing {
  public:
    FramesForDrawing(const ScreenView& view, ScriptContext& ctx) : view_(view), ctx_(ctx) {}
    // The frame behind `number`, or null after the fatal report.
    Frame* use(int number, std::string_view label);
    void ready();

  private:
    const ScreenView& view_;
    ScriptContext& ctx_;
    Frame* frames_[4] = {};
    int count_ = 0;
};

// Puts a load's result into its frame on the script thread: the picture,
// the changed rectangle marked, and the out-of-memory message when the file
// could not be held.
void finish_image_load(ScreenServices& services, Frame& frame, const ImageLoadResult& result);
// Places the pictures of the background loads that have finished and marks
// what they changed. Script thread only; the main loop calls it each pass
// before the screen is updated.
void flush_frame_touches(const ScreenView& view);

// Waits until the frame is idle, releases its texture and empties the slot.
void destroy_frame(const ScreenView& view, int number);
// Releases the texture and replaces the pixel block by a fresh zero-filled one.
bool reallocate_pixels(FrameStore& frames, Frame& frame);
// Waits for every background load and destroys every frame (shut-down).
void destroy_all_frames(const ScreenView& view);

}  // namespace tarv
