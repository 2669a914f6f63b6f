// The engine's frame slots as commands and start-up use them: frame numbers
// checked with the script's error report, waits on background loads,
// destruction that tells the display back-end, and the start-up drawing tables.
#pragma once

#include <string_view>

#include "gfx/frame.h"

namespace tarv {

struct Engine;
struct ScriptContext;
struct ImageLoadResult;

// The frame owned by a slot, or null.
Frame* frame_at(Engine& engine, int number);
// The frame behind a script's number, or null after a fatal script error
// ("無効なフレームです" / "破棄されたフレームです") with `label` as the place.
Frame* validate_frame(Engine& engine, ScriptContext& ctx, int number, std::string_view label);
// Waits until no background load for the frame is queued or decoding,
// answering the window's messages meanwhile, then places those loads'
// pictures into the frame (in the order they were asked for).
void wait_frame_idle(Engine& engine, Frame& frame);
// Puts a load's result into its frame on the script thread: the picture,
// the changed rectangle marked, and the out-of-memory message when the file
// could not be held.
void finish_image_load(Engine& engine, Frame& frame, const ImageLoadResult& result);
// Places the pictures of the background loads that have finished and marks
// what they changed. Script thread only; the main loop calls it each pass
// before the screen is updated.
void flush_frame_touches(Engine& engine);

// Waits until the frame is idle, releases its texture and empties the slot.
void destroy_frame(Engine& engine, int number);
// Releases the texture and replaces the pixel block by a fresh zero-filled one.
bool reallocate_pixels(Engine& engine, Frame& frame);
// Waits for every background load and destroys every frame (shut-down).
void destroy_all_frames(Engine& engine);

// Builds the engine's drawing tables from its random generator.
void build_draw_tables(Engine& engine);

}  // namespace tarv
