// Frame helpers shared by the drawing routines: pixel access, frame
// creation and pixel blocks, the two clipping rules, and the drawing tables
// built at start-up. What needs the script engine (frame numbers checked
// with error reports, waits on background loads, destruction with texture
// release) lives with the command glue.
#pragma once

#include <cstdint>
#include <memory>

#include "gfx/frame.h"
#include "gfx/frame_store.h"
#include "gfx/image_load.h"

namespace tarv {

struct Rng;

// The pixel as a colour: the word on a 32-bit frame, palette[index] on an
// 8-bit one; 0 outside the frame or for other depths.
uint32_t pixel_colour(const Frame& frame, int x, int y);
// The raw word or index; -1 outside the frame or for other depths.
int32_t pixel_raw(const Frame& frame, int x, int y);
// Plots one pixel with the top-byte opacity rule: top byte 0 stores the word,
// any other value blends the colour channels and keeps the old alpha. An
// 8-bit frame stores the low byte.
void put_pixel(Frame& frame, int x, int y, uint32_t colour);

// A new frame record with its zero-filled pixel block;
// bpp 0 means 32. Null when the block cannot be allocated (negative or
// oversized dimensions included).
std::unique_ptr<Frame> create_frame(int width, int height, int bpp, int type,
                                    bool device_textures = false);
// Replaces the frame's pixel block by a fresh zero-filled one for its
// current size and depth (the colour masks reset); false when it cannot be
// allocated, leaving the frame without pixels.
bool replace_pixel_block(Frame& frame);
// Lowest empty slot, or -1 when every slot is filled.
int lowest_empty_slot(const FrameStore& store);

// Clips a rectangle against one frame; false when nothing is left.
bool clip_rect(const Frame& frame, int& x, int& y, int& w, int& h);
// The two-frame clipping of the copies (source and destination rectangles
// of one size), in the order the copies rely on. Afterwards the copy goes
// ahead when w and h are >= 0 (copy) or > 0 (most others).
void clip_copy(const Frame& src, const Frame& dst, int& sx, int& sy, int& dx, int& dy, int& w,
               int& h);

// Builds the shuffle table (rng seeded with 3) and the square-root table.
void build_draw_tables(DrawTables& tables, Rng& rng);
// Integer square root through the table, for v in 0..65535.
int table_isqrt(const DrawTables& tables, int v);

}  // namespace tarv
