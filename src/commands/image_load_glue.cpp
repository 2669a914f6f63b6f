#include "commands/image_load_glue.h"

#include <string>
#include <utility>
#include <vector>

#include "commands/creation_site.h"
#include "common/sjis.h"
#include "files/data_file.h"
#include "gfx/frame_ops.h"
#include "gfx/image_load.h"
#include "runtime/diagnostics.h"
#include "runtime/engine.h"
#include "runtime/game_data.h"
#include "screen/frame_slots.h"
#include "vm/args.h"
#include "vm/command_args.h"
#include "vm/context.h"
#include "vm/value.h"

namespace tarv {
namespace {

// Longest picture name a background load keeps, and the longest kept as
// the last loaded name.
constexpr size_t kJobNameBytes = 2047;
constexpr size_t kLastNameBytes = 1023;

// Bit depth of new frames for modes other than 2: the screen's, and 32
// before a screen exists.
int screen_bit_depth(Engine& engine) {
    return engine.screen.screen ? engine.screen.screen->image.bpp : 32;
}

// Reads through the files layer without the Engine, so that it can run on
// a worker: an out-of-memory failure comes back as a flag and its message
// is shown when the result is placed, on the script thread.
ImageByteReader data_file_reader(Engine& engine) {
    FilesState* files = &engine.files;
    ErrorLog* log = &engine.error_log;
    return [files, log](std::string_view file, std::vector<uint8_t>& out, bool& out_of_memory) {
        return read_data_file(*files, *log, file, out, &out_of_memory);
    };
}

// Creates a frame sized by the picture's header in the lowest empty slot.
// The slot number, -1 when the file or its header is unusable, or -2 after
// a fatal script error.
int create_frame_for(Engine& engine, ScriptContext& ctx, const std::string& name, int mode,
                     bool background) {
    std::vector<uint8_t> bytes;
    ImageHeader header;
    const std::string file = picture_file_name(name);
    if (read_game_data(engine, file, bytes) <= 0) return -1;
    if (!probe_image_header(bytes, header)) {
        report_file(engine, "cannot decode the picture", file,
                    "its header is no picture's; no frame is made");
        return -1;
    }
    bytes.clear();
    const int number = lowest_empty_slot(engine.frames);
    if (number < 0) {
        script_fatal(engine.vm, ctx, sjis("フレーム枚数が最大数を越えました"), "frame in bmpload");
        return -2;
    }
    const bool alpha_frame = mode == 2;
    auto frame = create_frame(header.width, header.height,
                              alpha_frame ? header.bpp : screen_bit_depth(engine),
                              alpha_frame ? 2 : mode, engine.frames.device_textures);
    // A header whose size cannot be had (negative or huge) is treated like
    // an unreadable file: no frame is made.
    if (!frame) return -1;
    record_frame_creation(engine.frames, ctx, frame->width, frame->height,
                          background ? "bmpload2" : "bmpload");
    engine.frames.place(number, std::move(frame));
    return number;
}

// Loads at once: the same work a worker does, placed straight away.
void load_now(Engine& engine, Frame& frame, const ImageLoadJob& job) {
    finish_image_load(engine.screen_services, frame, run_image_load(job));
}

}  // namespace

void bmpload_command(Engine& engine, ScriptContext& ctx, CommandArgs& args, bool background) {
    int32_t number = args.integer(0);
    const int32_t x = args.integer(1);
    const int32_t y = args.integer(2);
    const Value* name_value = args.value(3);
    std::string name = name_value && name_value->type == VT_STRING
                           ? std::string(string_text(engine.vm, name_value))
                           : format_value(engine.vm, name_value, 0);
    // Released now so that the result pushed below takes its cell.
    args.release(3);
    const int32_t key_a = args.integer(4);
    const int32_t key_b = args.integer(5);
    const int32_t mode = args.integer(6);

    if (number < 0) {
        number = create_frame_for(engine, ctx, name, mode, background);
        if (number == -2) return;
        push_int(engine.vm, ctx, number);
        if (number < 0) return;
    }

    Frame* frame = ready_frame(engine.screen_view, ctx, number, "bmpload");
    if (frame == nullptr) return;

    ImageLoadJob job{
        frame, x, y, name, key_a, key_b, data_file_reader(engine), running_place(engine)};
    if (!background) {
        load_now(engine, *frame, job);
    } else {
        if (job.name.size() > kJobNameBytes) job.name.resize(kJobNameBytes);
        if (engine.frames.loads.submit(std::move(job))) {
            ++frame->busy;  // lowered when the result is placed
        } else {
            // Refused jobs stay with the caller: without a worker the load happens now.
            load_now(engine, *frame, job);
        }
    }
    engine.frames.last_image_name = name.substr(0, kLastNameBytes);
}

}  // namespace tarv
