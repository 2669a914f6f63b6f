// Frame helpers shared by every drawing command: views and pixel access,
// validation of frame numbers, waiting for background loads, reporting
// changed rectangles, frame creation and destruction, the two clipping
// rules, and the drawing tables built at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "gfx/frame.h"
#include "gfx/frame_store.h"
#include "gfx/image_load.h"

namespace tarv {

struct Engine;
struct ScriptContext;
struct Rng;

// Sets view_row0 / view_pitch / view_bytes; the address of (x, y) is then
// view_row0 + x * view_bytes + y * view_pitch (no bounds check). False when
// the frame has no pixels.
bool frame_view(Frame& frame);

// The pixel as a colour: the word on a 32-bit frame, palette[index] on an
// 8-bit one; 0 outside the frame or for other depths.
uint32_t pixel_colour(const Frame& frame, int x, int y);
// The raw word or index; -1 outside the frame or for other depths.
int32_t pixel_raw(const Frame& frame, int x, int y);
// Plots one pixel with the top-byte opacity rule: top byte 0 stores the word,
// any other value blends the colour channels and keeps the old alpha. An
// 8-bit frame stores the low byte.
void put_pixel(Frame& frame, int x, int y, uint32_t colour);

// The frame owned by a slot, or null.
Frame* frame_at(Engine& engine, int number);
// The frame behind a script's number, or null after a fatal script error
// ("無効なフレームです" / "破棄されたフレームです") with `label` as the place.
Frame* validate_frame(Engine& engine, ScriptContext& ctx, int number, std::string_view label);
// Waits until no background load for the frame is queued or decoding,
// answering the window's messages meanwhile, then places those loads'
// pictures into the frame (in the order they were asked for).
void wait_frame_idle(Engine& engine, Frame& frame);
// Marks the frame dirty and tells the sprite layer that (x, y) changed.
// Drawing routines call it with the two corners of what they changed.
void frame_touched(Engine& engine, Frame& frame, int x, int y);
// Puts a load's result into its frame on the script thread: the picture,
// the changed rectangle reported, and the out-of-memory message when the
// file could not be held.
void finish_image_load(Engine& engine, Frame& frame, const ImageLoadResult& result);
// Places the pictures of the background loads that have finished and
// reports what they changed. Script thread only; the main loop calls it
// each pass before the screen is updated.
void flush_frame_touches(Engine& engine);

// A new frame record with its zero-filled pixel block;
// bpp 0 means 32. Null when the block cannot be allocated (negative or
// oversized dimensions included).
std::unique_ptr<Frame> create_frame(int width, int height, int bpp, int type,
                                    bool device_textures = false);
// Lowest empty slot, or -1 when every slot is filled.
int lowest_empty_slot(const FrameStore& store);
// Waits until the frame is idle, releases its texture and empties the slot.
void destroy_frame(Engine& engine, int number);
// Releases the texture and replaces the pixel block by a fresh zero-filled one.
bool reallocate_pixels(Engine& engine, Frame& frame);
// Waits for every background load and destroys every frame (shut-down).
void destroy_all_frames(Engine& engine);

// Clips a rectangle against one frame; false when nothing is left.
bool clip_rect(const Frame& frame, int& x, int& y, int& w, int& h);
// The two-frame clipping of the copies (source and destination rectangles
// of one size), in the order the copies rely on. Afterwards the copy goes
// ahead when w and h are >= 0 (copy) or > 0 (most others).
void clip_copy(const Frame& src, const Frame& dst, int& sx, int& sy, int& dx, int& dy, int& w,
               int& h);

// Builds the shuffle table (engine.rng seeded with 3) and the square-root table.
void build_draw_tables(Engine& engine);
void build_draw_tables(DrawTables& tables, Rng& rng);
// Integer square root through the table, for v in 0..65535.
int table_isqrt(const DrawTables& tables, int v);

}  // namespace tarv
