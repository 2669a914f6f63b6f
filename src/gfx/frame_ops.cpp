/*
 * Implements frame records and the helpers that drawing code shares: pixel block allocation, pixel
 * reads and plots, frame lookup with script error reports, creation and destruction, clipping, and
 * the drawing tables built at start-up. Destruction runs in a fixed order: wait for background
 * loads, release the device texture, drop queued touch rectangles, then free the slot. Queued
 * touches sit in the store under its mutex and reach the screen through flush_frame_touches.
 */
#include "gfx/frame_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "commands/legacy_args.h"
#include "common/sjis.h"
#include "engine.h"
#include "gfx/pixel_block.h"
#include "screen/dirty.h"
#include "shell/window.h"

namespace tarv {
namespace {

// Largest pixel block a frame may ask for; larger requests fail like an
// allocation failure instead of exhausting the machine.
constexpr int64_t kMaxFrameBytes = int64_t(1) << 30;

bool allocate_block(Frame& f, bool zero) {
    // The old block is dropped first, so a failed allocation leaves the frame without pixels.
    f.pixels = nullptr;
    f.raw_block.reset();
    if (f.width < 0 || f.height < 0 || f.bpp < 0) return false;
    // Rows are padded to a multiple of 4 bytes: a width of 3 at 8 bpp needs 3 bytes and gets 4.
    int64_t row = (int64_t(f.width) * f.bpp + 7) / 8;
    row = (row + 3) & ~int64_t(3);
    const int64_t bytes = row * f.height;
    if (bytes > kMaxFrameBytes) return false;
    f.pixels = allocate_pixel_block(f.raw_block, size_t(bytes), zero);
    if (f.pixels == nullptr) return false;
    f.red_mask = 0x00FF0000;
    f.green_mask = 0x0000FF00;
    f.blue_mask = 0x000000FF;
    f.mask_pad[0] = f.mask_pad[1] = f.mask_pad[2] = 0;
    return true;
}

void release_texture(Engine& engine, Frame& f) {
    if (f.texture != 0 && engine.frames.release_texture != nullptr) {
        engine.frames.release_texture(engine, f);
    }
    f.texture = 0;
}

void drop_pending_touches(FrameStore& store, const Frame* f) {
    std::lock_guard<std::mutex> lock(store.touch_mutex);
    auto& v = store.pending_touches;
    v.erase(std::remove_if(v.begin(), v.end(), [f](const PendingTouch& t) { return t.frame == f; }),
            v.end());
}

}  // namespace

bool frame_view(Frame& f) {
    int bytes = f.bpp / 8;
    f.view_bytes = bytes;
    // Rows are stored bottom-up, so the view starts at the last stored row (y = 0) and steps
    // backward by one row width.
    f.view_pitch = -intptr_t(f.width) * bytes;
    f.view_row0 = f.pixels == nullptr || f.height <= 0
                      ? f.pixels
                      : f.pixels + size_t(f.height - 1) * size_t(f.width) * size_t(bytes);
    return f.pixels != nullptr;
}

uint32_t pixel_colour(const Frame& f, int x, int y) {
    const uint8_t* p = pixel_address(f, x, y);
    if (p == nullptr) return 0;
    if (f.bpp == 32) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    if (f.bpp == 8) return f.palette[*p];
    return 0;
}

int32_t pixel_raw(const Frame& f, int x, int y) {
    if (f.bpp != 8 && f.bpp != 32) return -1;
    const uint8_t* p = pixel_address(f, x, y);
    if (p == nullptr) return -1;
    if (f.bpp == 8) return *p;
    uint32_t v;
    std::memcpy(&v, p, 4);
    return int32_t(v);
}

void put_pixel(Frame& f, int x, int y, uint32_t colour) {
    uint8_t* p = pixel_address(f, x, y);
    if (p == nullptr) return;
    if (f.bpp == 8) {
        *p = uint8_t(colour);
    } else if (f.bpp == 32) {
        // A top byte of 0 stores the word as it is; otherwise each colour byte is blended, so
        // alpha 128 over 0 with a channel of 255 gives 255 times 128 over 255, which is 128.
        uint32_t a = colour >> 24;
        if (a == 0) {
            std::memcpy(p, &colour, 4);
            return;
        }
        // Bytes B, G, R in memory; the alpha byte p[3] stays.
        uint32_t inv = 255 - a;
        p[0] = uint8_t((p[0] * inv + (colour & 0xFF) * a) / 255);
        p[1] = uint8_t((p[1] * inv + ((colour >> 8) & 0xFF) * a) / 255);
        p[2] = uint8_t((p[2] * inv + ((colour >> 16) & 0xFF) * a) / 255);
    }
}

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

void frame_touched(Engine& engine, Frame& f, int x, int y) {
    f.dirty = 1;
    screen_frame_touched(engine, f, x, y);
}

void flush_frame_touches(Engine& engine) {
    std::vector<PendingTouch> touches;
    {
        std::lock_guard<std::mutex> lock(engine.frames.touch_mutex);
        // Swapping under the lock empties the queue and lets frame_touched run without holding the
        // mutex.
        touches.swap(engine.frames.pending_touches);
    }
    for (const PendingTouch& t : touches) {
        t.frame->dirty = 1;
        if (t.has_rect) {
            frame_touched(engine, *t.frame, t.x0, t.y0);
            frame_touched(engine, *t.frame, t.x1, t.y1);
        }
    }
}

std::unique_ptr<Frame> create_frame(int width, int height, int bpp, int type,
                                    bool device_textures) {
    auto f = std::unique_ptr<Frame>(new (std::nothrow) Frame);
    if (!f) return nullptr;
    f->busy.store(1);
    f->width = width;
    f->height = height;
    f->bpp = bpp == 0 ? 32 : bpp;
    // Type 2 or above gives alpha only at 32 bits; a device texture is used when device textures
    // are on and either the type is below 2 or the depth is at least 24.
    f->has_alpha = type >= 2 && f->bpp == 32 ? 1 : 0;
    f->texture_mode = device_textures && (type < 2 || f->bpp >= 24) ? 2 : 0;
    // Type 3 asks for no clearing; the block is cleared anyway so that no
    // stale memory can reach a script.
    if (!allocate_block(*f, true)) return nullptr;
    f->dirty = 1;
    f->busy.store(0);
    return f;
}

int lowest_empty_slot(const FrameStore& store) {
    for (int i = 0; i < kFrameSlots; ++i) {
        if (!store.slots[size_t(i)]) return i;
    }
    return -1;
}

void destroy_frame(Engine& engine, int number) {
    Frame* f = engine.frames.at(number);
    if (f == nullptr) return;
    // The order matters: loads must finish before the texture and queued touches go, and the
    // touches must be dropped before the slot frees the frame they point to.
    wait_frame_idle(engine, *f);
    release_texture(engine, *f);
    drop_pending_touches(engine.frames, f);
    engine.frames.slots[size_t(number)].reset();
}

bool reallocate_pixels(Engine& engine, Frame& f) {
    release_texture(engine, f);
    return allocate_block(f, true);
}

void destroy_all_frames(Engine& engine) {
    for (int i = 0; i < kFrameSlots; ++i) destroy_frame(engine, i);
}

bool clip_rect(const Frame& f, int& x, int& y, int& w, int& h) {
    // A negative position shrinks the size by the overhang, so x -5 with w 3 leaves w at -2 and
    // returns false.
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (int64_t(x) + w > f.width) w = f.width - x;
    if (int64_t(y) + h > f.height) h = f.height - y;
    return w > 0 && h > 0;
}

void clip_copy(const Frame& src, const Frame& dst, int& sx, int& sy, int& dx, int& dy, int& w,
               int& h) {
    // The destination overhang is trimmed first, then the source overhang, each one shifting the
    // other rectangle: dx -3, sx 5, w 10 gives dx 0, sx 8, w 7. w or h may end up negative.
    if (dx < 0) {
        sx -= dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        h += dy;
        sy -= dy;
        dy = 0;
    }
    if (sx < 0) {
        dx -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        h += sy;
        sy = 0;
    }
    if (int64_t(dx) + w > dst.width) w = dst.width - dx;
    if (int64_t(sx) + w > src.width) w = src.width - sx;
    if (int64_t(dy) + h > dst.height) h = dst.height - dy;
    if (int64_t(sy) + h > src.height) h = src.height - sy;
}

void build_draw_tables(DrawTables& t, Rng& rng) {
    for (int i = 0; i < 256; ++i) t.shuffle[size_t(i)] = i;
    // The fixed seed makes the dissolve order the same on every run, and swapping keeps the table
    // a permutation.
    rng.seed(3);
    for (int s = 0; s < 256; ++s) {
        int r = rng.next() & 255;
        std::swap(t.shuffle[size_t(s)], t.shuffle[size_t(r)]);
    }
    for (int i = 0; i < 1024; ++i) {
        // The two loops correct floating rounding so the entry is exactly floor(sqrt(64·i)); for
        // example, i = 2 gives 11.
        int r = int(std::sqrt(double(64 * i)));
        while (r * r > 64 * i) --r;
        while ((r + 1) * (r + 1) <= 64 * i) ++r;
        t.sqrt_table[size_t(i)] = uint8_t(r);
    }
}

void build_draw_tables(Engine& engine) {
    build_draw_tables(engine.frames.tables, engine.rng);
}

int table_isqrt(const DrawTables& t, int v) {
    if (v < 0) return 0;
    // For small values, floor(sqrt(64v)) divided by 8 equals floor(sqrt(v)); for example, v = 10
    // gives 25 >> 3 = 3.
    if (v < 1024) return t.sqrt_table[size_t(v)] >> 3;
    v = std::min(v, 65535);
    // Larger values start from the entry for v / 64 and add one when (r + 1)² ≤ v; for example, v
    // = 1100 starts at 32 and ends at 33.
    int r = t.sqrt_table[size_t(v >> 6)];
    if (r * (r + 2) < v) ++r;
    return r;
}

}  // namespace tarv
