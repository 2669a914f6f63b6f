#include "gfx/image_load.h"

#include <cstdio>
#include <vector>

#include "commands/legacy_args.h"
#include "common/sjis.h"
#include "engine.h"
#include "files/data_file.h"
#include "gfx/frame_ops.h"
#include "gfx/image_codec.h"
#include "gfx/loader_threads.h"
#include "vm/context.h"
#include "vm/value.h"

namespace tarv {
namespace {

constexpr size_t kJobNameBytes = 2047;
constexpr size_t kLastNameBytes = 1023;
constexpr size_t kCreationSiteBytes = 1023;

std::string file_name(std::string_view name) {
    return std::string(name) + ".bmp";
}

void record_creation(Engine& engine, ScriptContext& ctx, const Frame& f, const char* what) {
    FrameStore& store = engine.frames;
    store.last_width = f.width;
    store.last_height = f.height;
    char line[64];
    std::snprintf(line, sizeof line, "(line%d,%d)", ctx.line, ctx.code.pc);
    std::string site = ctx.name.value_or(std::string()) + line + what;
    if (site.size() > kCreationSiteBytes) site.resize(kCreationSiteBytes);
    store.last_creation_site = std::move(site);
}

// Bit depth of new frames for modes other than 2: the screen's, and 32
// before a screen exists.
int screen_bit_depth(Engine& engine) {
    return engine.screen.screen ? engine.screen.screen->image.bpp : 32;
}

}  // namespace

bool load_image(Engine& engine, Frame& frame, int x, int y, std::string_view name, int key_a,
                int key_b, bool report) {
    frame.has_alpha = key_a == 0 && key_b == 0 ? 1 : 0;
    std::vector<uint8_t> bytes;
    if (read_data_file(engine, file_name(name), bytes) <= 0) return false;
    TouchRect rect;
    draw_image(frame, x, y, bytes, key_a, key_b, &rect);
    if (report) {
        if (rect.valid) {
            frame_touched(engine, frame, rect.x0, rect.y0);
            frame_touched(engine, frame, rect.x1, rect.y1);
        }
        frame.dirty = 1;
    } else {
        // Off the script thread: leave the report for flush_frame_touches.
        std::lock_guard<std::mutex> lock(engine.frames.touch_mutex);
        engine.frames.pending_touches.push_back(
            PendingTouch{&frame, rect.x0, rect.y0, rect.x1, rect.y1, rect.valid});
    }
    return true;
}

void bmpload_command(Engine& engine, ScriptContext& ctx, bool background) {
    const int32_t mode = ngetint(engine, ctx);
    const int32_t key_b = ngetint(engine, ctx);
    const int32_t key_a = ngetint(engine, ctx);
    Value* name_value = ngetvar(engine, ctx);
    std::string name = name_value && name_value->type == VT_STRING
                           ? std::string(string_text(engine, name_value))
                           : format_value(engine, name_value, 0);
    release_value(engine, name_value);
    const int32_t y = ngetint(engine, ctx);
    const int32_t x = ngetint(engine, ctx);
    int32_t number = ngetint(engine, ctx);
    if (ctx.ended) return;

    if (number < 0) {
        std::vector<uint8_t> bytes;
        ImageHeader header;
        if (read_data_file(engine, file_name(name), bytes) <= 0 ||
            !probe_image_header(bytes, header)) {
            push_int(engine, ctx, -1);
            return;
        }
        bytes.clear();
        number = lowest_empty_slot(engine.frames);
        if (number < 0) {
            script_fatal(engine, ctx, sjis("フレーム枚数が最大数を越えました"), "frame in bmpload");
            return;
        }
        const bool alpha_frame = mode == 2;
        auto frame = create_frame(header.width, header.height,
                                  alpha_frame ? header.bpp : screen_bit_depth(engine),
                                  alpha_frame ? 2 : mode, engine.frames.device_textures);
        if (!frame) {
            // A header whose size cannot be had (negative or huge) is
            // treated like an unreadable file: no frame is made.
            push_int(engine, ctx, -1);
            return;
        }
        record_creation(engine, ctx, *frame, background ? "bmpload2" : "bmpload");
        engine.frames.slots[size_t(number)] = std::move(frame);
        push_int(engine, ctx, number);
    }

    Frame* frame = validate_frame(engine, ctx, number, "bmpload");
    if (frame == nullptr) return;
    wait_frame_idle(engine, *frame);

    if (!background) {
        load_image(engine, *frame, x, y, name, key_a, key_b, true);
    } else {
        if (name.size() > kJobNameBytes) name.resize(kJobNameBytes);
        frame->busy.fetch_add(1, std::memory_order_acq_rel);
        Engine* e = &engine;
        bool started = engine.frames.loaders->start([e, frame, x, y, name, key_a, key_b] {
            load_image(*e, *frame, x, y, name, key_a, key_b, false);
            frame->busy.fetch_sub(1, std::memory_order_acq_rel);
        });
        // Without a thread the load happens now.
        if (!started) {
            frame->busy.fetch_sub(1, std::memory_order_acq_rel);
            load_image(engine, *frame, x, y, name, key_a, key_b, true);
        }
    }
    engine.frames.last_image_name = name.substr(0, kLastNameBytes);
}

}  // namespace tarv
