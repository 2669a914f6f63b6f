// The frame command group: frame management, plotting, fills, plain and
// keyed copies, pixel sampling and image loading. The machine pops every
// argument by the command rows, except clip's, whose count depends on its
// selector.
#include <algorithm>
#include <cstdio>
#include <string>

#include "commands/command_table.h"
#include "commands/creation_site.h"
#include "commands/image_load_glue.h"
#include "common/sjis.h"
#include "gfx/frame_ops.h"
#include "gfx/plot.h"
#include "gfx/touch.h"
#include "runtime/engine.h"
#include "screen/dirty.h"
#include "screen/frame_slots.h"
#include "vm/args.h"
#include "vm/command_args.h"
#include "vm/context.h"
#include "vm/value.h"
#include "vm/var_store.h"

namespace tarv {
namespace {

// Largest text getbits builds; a bigger request yields an empty text.
constexpr int64_t kMaxBitsBytes = int64_t(1) << 28;

// Pops width, height, bpp and type, fills the lowest empty slot and pushes its number. A width or
// height of zero passes the size check and only a negative one is fatal. Both fatal paths return
// before anything is pushed.
void cmd_frame(Engine& engine, ScriptContext& ctx, CommandArgs& a) {
    const int32_t width = a.integer(0);
    const int32_t height = a.integer(1);
    const int32_t bpp = a.integer(2);
    const int32_t type = a.integer(3);
    if (width < 0 || height < 0) {
        char text[128];
        std::snprintf(text, sizeof text, "フレーム作成サイズが異常(%d,%d)です。", width, height);
        script_fatal(engine.vm, ctx, sjis(text), "frame");
        return;
    }
    FrameStore& store = engine.frames;
    // A negative result means every slot is taken, so the frame limit is reported instead of a
    // number being pushed.
    const int number = lowest_empty_slot(store);
    if (number < 0) {
        script_fatal(engine.vm, ctx, sjis("フレーム枚数が最大数を越えました。"), "frame");
        return;
    }
    // A block that cannot be allocated leaves the slot empty; the number is
    // still returned, and using it reports the empty slot.
    store.place(number, create_frame(width, height, bpp, type, store.device_textures));
    // This is recorded before the push, with the requested width and height, even when the slot
    // stayed empty.
    record_frame_creation(store, ctx, width, height, "frame");
    push_int(engine.vm, ctx, number);
}

void cmd_bmpload(Engine& engine, ScriptContext& ctx, CommandArgs& a) {
    bmpload_command(engine, ctx, a, false);
}
void cmd_bmpload2(Engine& engine, ScriptContext& ctx, CommandArgs& a) {
    bmpload_command(engine, ctx, a, true);
}

// Pops frame, x, y and colour. Only the plotted point goes into the touch report that mark_touched
// receives.
void cmd_pset(Engine& engine, ScriptContext& ctx, CommandArgs& a) {
    const int32_t number = a.integer(0);
    const int32_t x = a.integer(1);
    const int32_t y = a.integer(2);
    const uint32_t colour = uint32_t(a.integer(3));
    Frame* f = ready_frame(engine.screen_view, ctx, number, "pset");
    // A frame that ready_frame accepts but that has no pixel block is skipped silently, with no
    // further report.
    if (f == nullptr || f->pixels == nullptr) return;
    put_pixel(*f, x, y, colour);
    TouchReport touched;
    touched.add(x, y);
    mark_touched(*f, touched);
}

void cmd_line(Engine& engine, ScriptContext& ctx, CommandArgs& a) {
    const int32_t number = a.integer(0);
    const int32_t x1 = a.integer(1);
    const int32_t y1 = a.integer(2);
    const int32_t x2 = a.integer(3);
    const int32_t y2 = a.integer(4);
    const uint32_t colour = uint32_t(a.integer(5));
    Frame* f = ready_frame(engine.screen_view, ctx, number, "line");
    if (f == nullptr || f->pixels == nullptr) return;
    TouchReport touched;
    draw_line(*f, x1, y1, x2, y2, colour, &touched);
    mark_touched(*f, touched);
}

// full and fulla share the argument order frame, x, y, w, h, colour and differ only in the Fill
// routine. The label names the command in ready_frame's report.
template <void (*Fill)(FrameAt, Extent, uint32_t, TouchReport*)>
void fill_command(Engine& engine, ScriptContext& ctx, CommandArgs& a, const char* label) {
    const int32_t number = a.integer(0);
    const int32_t x = a.integer(1);
    const int32_t y = a.integer(2);
    const int32_t w = a.integer(3);
    const int32_t h = a.integer(4);
    const uint32_t colour = uint32_t(a.integer(5));
    Frame* f = ready_frame(engine.screen_view, ctx, number, label);
    if (f == nullptr || f->pixels == nullptr) return;
    TouchReport touched;
    // Fill gets the frame with its origin and the extent, and records what it changed in touched.
    // Only that record is marked afterwards.
    Fill({*f, x, y}, {w, h}, colour, &touched);
    mark_touched(*f, touched);
}

void cmd_full(Engine& engine, ScriptContext& ctx, CommandArgs& a) {
    fill_command<fill_rect>(engine, ctx, a, "full");
}
void cmd_fulla(Engine& engine, ScriptContext& ctx, CommandArgs& a) {
    fill_command<fill_rect_blend>(engine, ctx, a, "fulla");
}

// Arguments run source, sx, sy, destination, dx, dy, w, h. The source is looked up first, so when
// both numbers are bad only the source is reported, under src_label.
template <void (*Copy)(FrameAt, SourceAt, Extent, TouchReport*)>
void copy_command(Engine& engine, ScriptContext& ctx, CommandArgs& a, const char* src_label,
                  const char* dst_label) {
    const int32_t src_number = a.integer(0);
    const int32_t sx = a.integer(1);
    const int32_t sy = a.integer(2);
    const int32_t dst_number = a.integer(3);
    const int32_t dx = a.integer(4);
    const int32_t dy = a.integer(5);
    const int32_t w = a.integer(6);
    const int32_t h = a.integer(7);
    Frame* src = ready_frame(engine.screen_view, ctx, src_number, src_label);
    if (src == nullptr) return;
    Frame* dst = ready_frame(engine.screen_view, ctx, dst_number, dst_label);
    // The pixel checks come after both lookups, so either number can still be reported. A frame
    // without pixels just ends the command.
    if (dst == nullptr || src->pixels == nullptr || dst->pixels == nullptr) return;
    TouchReport touched;
    Copy({*dst, dx, dy}, {*src, sx, sy}, {w, h}, &touched);
    // Only the destination can have changed, so only it is marked.
    mark_touched(*dst, touched);
}

void cmd_copy(Engine& engine, ScriptContext& ctx, CommandArgs& a) {
    copy_command<copy_rect>(engine, ctx, a, "copy(sour)", "copy(dist)");
}
void cmd_ccopy(Engine& engine, ScriptContext& ctx, CommandArgs& a) {
    copy_command<copy_keyed>(engine, ctx, a, "ccopy(sour)", "ccopy(dist)");
}

// A number outside 0 to kFrameSlots-1 returns silently, while an in-range empty slot is fatal.
void cmd_killframe(Engine& engine, ScriptContext& ctx, CommandArgs& a) {
    const int32_t number = a.integer(0);
    if (number < 0 || number >= kFrameSlots) return;
    if (engine.frames.at(number) == nullptr) {
        script_fatal(engine.vm, ctx, sjis("無効なフレーム番号です"), "killframe");
        return;
    }
    // Background loads finish first; what was drawn into the frame since
    // the last update still reaches the screen through the sprites showing it.
    wait_frame_idle(engine.screen_view, *engine.frames.at(number));
    pull_frame_touches(engine.screen_view);
    destroy_frame(engine.screen_view, number);
}

// This always pushes 0 and reads no argument.
void cmd_frameprobe(Engine& engine, ScriptContext& ctx, CommandArgs&) {
    push_int(engine.vm, ctx, 0);
}

// Number -2 asks about the frame store and -3 about the sprite table, and any other number about
// one frame. Example: framesize(-2, 1) with slots 0 and 3 filled pushes 2. An unknown selector
// pushes -1 in every branch.
void cmd_framesize(Engine& engine, ScriptContext& ctx, CommandArgs& a) {
    const int32_t number = a.integer(0);
    const int32_t selector = a.integer(1);
    FrameStore& store = engine.frames;
    if (number == -2) {
        switch (selector) {
            case 0:
                push_int(engine.vm, ctx, kFrameSlots);
                return;
            case 1: {
                int filled = 0;
                for (const auto& slot : store.slots) filled += slot ? 1 : 0;
                push_int(engine.vm, ctx, filled);
                return;
            }
            case 2:
                push_int(engine.vm, ctx, store.last_width);
                return;
            case 3:
                push_int(engine.vm, ctx, store.last_height);
                return;
            case 4:
                push_string(engine.vm, ctx, store.last_image_name);
                return;
            case 5:
                push_string(engine.vm, ctx, store.last_creation_site);
                return;
            default:
                push_int(engine.vm, ctx, -1);
                return;
        }
    }
    if (number == -3) {
        // Before the sprite table exists it has no slots.
        const Screen* screen = engine.screen.screen.get();
        int slots = 0, used = 0, showing = 0;
        if (screen != nullptr) {
            slots = int(screen->sprites.size());
            for (const Sprite& sp : screen->sprites) {
                used += sp.used ? 1 : 0;
                // A sprite counts as showing only when it is used and its frame_ref is not
                // negative.
                showing += sp.used && sp.frame_ref >= 0 ? 1 : 0;
            }
        }
        push_int(engine.vm, ctx,
                 selector == 0   ? slots
                 : selector == 1 ? used
                 : selector == 2 ? showing
                                 : -1);
        return;
    }
    // Any other number, including other negatives, goes through validate_frame. On null nothing is
    // pushed here.
    Frame* f = validate_frame(engine.screen_view, ctx, number, "framesize");
    if (f == nullptr) return;
    // Selectors 0 to 3 give width, height, bpp and texture_mode. For example, selector 2 on a
    // 32-bit frame pushes 32.
    const int32_t values[] = {f->width, f->height, f->bpp, f->texture_mode};
    push_int(engine.vm, ctx, selector >= 0 && selector < 4 ? values[selector] : -1);
}

// Pops its own arguments: the array to fill comes first, and only for
// selector 4.
void cmd_clip(Engine& engine, ScriptContext& ctx, CommandArgs&) {
    // The pop order is selector first, then frame number, then the array body, which is popped
    // only when the selector is 4.
    const int32_t selector = ngetint(engine.vm, ctx);
    const int32_t number = ngetint(engine.vm, ctx);
    VarBody* body = selector == 4 ? ngetbody(engine.vm, ctx) : nullptr;
    // The check comes after every pop, so a failed pop ends the command before any frame lookup.
    if (ctx.ended) return;
    Frame* f = ready_frame(engine.screen_view, ctx, number, "clip");
    if (f == nullptr) return;
    // The box starts empty: left is the width, top is the height, and right and bottom are -1. It
    // stays that way for a frame without pixels, for a bpp other than 8 or 32, or when all pixels
    // are zero. Example: a 4x3 frame whose only nonzero pixel is (2,1) gives 2,1,2,1.
    int left = f->width, top = f->height, right = -1, bottom = -1;
    if (f->pixels != nullptr && (f->bpp == 8 || f->bpp == 32)) {
        for (int y = 0; y < f->height; ++y) {
            bool any = false;
            for (int x = 0; x < f->width; ++x) {
                // Only a raw value of exactly zero counts as blank.
                if (pixel_raw(*f, x, y) == 0) continue;
                any = true;
                left = std::min(left, x);
                right = std::max(right, x);
            }
            if (any) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (selector == 4) {
        if (body == nullptr) return;
        // Cleared, then made a four-element array of the box.
        resize_body(engine.vm, *body, 0, 0);
        for (Value*& v : body->slots) {
            pool_release(engine.vm, v);
            v = nullptr;
        }
        // If the resize fails, the array is left cleared and nothing is pushed.
        if (!resize_body(engine.vm, *body, 4, 0)) return;
        const int32_t box[] = {left, top, right, bottom};
        for (size_t i = 0; i < 4 && i < body->slots.size(); ++i) {
            pool_release(engine.vm, body->slots[i]);
            body->slots[i] = make_int(engine.vm, box[i]);
        }
        return;
    }
    const int32_t values[] = {left, top, right, bottom};
    // Selectors 0 to 3 push one edge of the box, and anything else except 4 pushes -1.
    push_int(engine.vm, ctx, selector >= 0 && selector < 4 ? values[selector] : -1);
}

// Samples a columns by rows grid spread over the w by h rectangle at x,y. Each sample becomes 4
// bytes, lowest byte first, with the top byte forced to FF. Example: w=10 and columns=4 give x
// offsets 0, 2, 5 and 7, since j*10/4 rounds down.
void cmd_getbits(Engine& engine, ScriptContext& ctx, CommandArgs& a) {
    const int32_t number = a.integer(0);
    const int32_t x = a.integer(1);
    const int32_t y = a.integer(2);
    const int32_t w = a.integer(3);
    const int32_t h = a.integer(4);
    const int32_t columns = a.integer(5);
    const int32_t rows = a.integer(6);
    // A number that names no frame is reported like every other frame command's.
    Frame* f = ready_frame(engine.screen_view, ctx, number, "getbits");
    if (f == nullptr) return;
    std::string bytes;
    // The product is taken in 64 bits so it cannot wrap. Counts that are not positive, or a size
    // over kMaxBitsBytes, leave the text empty, and it is still pushed.
    if (columns > 0 && rows > 0 && int64_t(columns) * rows * 4 <= kMaxBitsBytes) {
        bytes.resize(size_t(columns) * size_t(rows) * 4);
        size_t at = 0;
        for (int64_t i = 0; i < rows; ++i) {
            const int64_t py = y + i * h / rows;
            for (int64_t j = 0; j < columns; ++j) {
                const int64_t px = x + j * w / columns;
                uint32_t v = 0xFFFFFFFFu;
                // A sample position beyond the int32 range becomes FFFFFFFF.
                if (px >= INT32_MIN && px <= INT32_MAX && py >= INT32_MIN && py <= INT32_MAX) {
                    v = uint32_t(pixel_raw(*f, int(px), int(py))) | 0xFF000000u;
                }
                for (int k = 0; k < 4; ++k) bytes[at++] = char(uint8_t(v >> (8 * k)));
            }
        }
    }
    push_string(engine.vm, ctx, bytes);
}

// Argument 0 holds sw by sh pixels of 4 bytes each, lowest byte first, stretched onto w by h at
// x,y. Text too short for sw*sh*4 bytes, or a size that is not positive, ends the command before
// the frame lookup.
void cmd_putbits(Engine& engine, ScriptContext& ctx, CommandArgs& a) {
    const int32_t sw = a.integer(1);
    const int32_t sh = a.integer(2);
    const int32_t number = a.integer(3);
    const int32_t x = a.integer(4);
    const int32_t y = a.integer(5);
    const int32_t w = a.integer(6);
    const int32_t h = a.integer(7);
    std::string bytes;
    if (a.type(0) == VT_STRING) bytes = engine.vm.pool.text(a.value(0));
    // The text has already been copied into bytes, so releasing argument 0 here leaves bytes
    // intact.
    a.release(0);
    if (sw <= 0 || sh <= 0 || int64_t(bytes.size()) < int64_t(sw) * sh * 4) return;
    Frame* f = ready_frame(engine.screen_view, ctx, number, "putbits");
    if (f == nullptr || f->pixels == nullptr) return;
    // Only the columns and rows that land inside the frame can plot.
    const int64_t j0 = std::max<int64_t>(0, -int64_t(x));
    // These bounds clip to the frame. Example: x=-3, w=10 on a 5-wide frame gives j0=3 and
    // j1=min(10,8)=8. A w or h of zero or less gives an empty range, so the divisions below never
    // run.
    const int64_t j1 = std::min<int64_t>(w, int64_t(f->width) - x);
    const int64_t i0 = std::max<int64_t>(0, -int64_t(y));
    const int64_t i1 = std::min<int64_t>(h, int64_t(f->height) - y);
    for (int64_t i = i0; i < i1; ++i) {
        const int64_t row = i * sh / h;
        for (int64_t j = j0; j < j1; ++j) {
            const size_t at = size_t((row * sw + j * sw / w) * 4);
            const uint32_t colour = uint8_t(bytes[at]) | (uint32_t(uint8_t(bytes[at + 1])) << 8) |
                                    (uint32_t(uint8_t(bytes[at + 2])) << 16) |
                                    (uint32_t(uint8_t(bytes[at + 3])) << 24);
            put_pixel(*f, int(x + j), int(y + i), colour);
        }
    }
    // The whole requested rectangle is reported, including any part the clipping skipped.
    if (w > 0 && h > 0) {
        TouchReport touched;
        touched.rect(x, y, w, h);
        mark_touched(*f, touched);
    }
}

void cmd_point(Engine& engine, ScriptContext& ctx, CommandArgs& a) {
    const int32_t number = a.integer(0);
    const int32_t x = a.integer(1);
    const int32_t y = a.integer(2);
    Frame* f = ready_frame(engine.screen_view, ctx, number, "point");
    if (f == nullptr) return;
    // The raw value is pushed as it is, without getbits' forced FF top byte.
    push_int(engine.vm, ctx, pixel_raw(*f, x, y));
}

// Each row pairs a script command number with its handler.
constexpr CommandBinding kFrameCommands[] = {
    {512, cmd_frame},      {513, cmd_bmpload},   {514, cmd_pset},    {515, cmd_line},
    {516, cmd_full},       {517, cmd_copy},      {518, cmd_ccopy},   {522, cmd_killframe},
    {523, cmd_frameprobe}, {524, cmd_framesize}, {529, cmd_fulla},   {532, cmd_point},
    {547, cmd_clip},       {548, cmd_getbits},   {549, cmd_putbits}, {550, cmd_bmpload2},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const CommandBinding> frame_commands() {
    return kFrameCommands;
}

}  // namespace tarv
