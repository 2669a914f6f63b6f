// One picture load as plain data: the request, the work that reads and
// decodes the file (safe on any thread, it touches no frame), and the
// placing of the result into its frame, which reads and writes the frame's
// pixels and so happens on the script thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/script_place.h"
#include "gfx/frame.h"
#include "gfx/image_codec.h"

namespace tarv {

// Reads a whole data file by name into `out`; returns the byte count, 0 or
// less when it cannot be read, and sets `out_of_memory` when the bytes
// could not be held. Called from worker threads.
using ImageByteReader =
    std::function<int64_t(std::string_view file, std::vector<uint8_t>& out, bool& out_of_memory)>;

// A picture in the form it is placed from: the file's bytes for BMP (its
// rows are drawn straight from them, with the frame's keys and depth) or the
// decoded pixels for FD and FE.
struct DecodedPicture {
    ImageKind kind = ImageKind::unknown;
    bool ok = false;  // false: unknown or broken data, nothing will be drawn
    std::vector<uint8_t> bmp;
    DecodedImage image;
};

DecodedPicture decode_picture(std::vector<uint8_t> bytes, int64_t max_pixels = kMaxImagePixels);
// Draws a decoded picture at (x, y). False when nothing could be drawn.
bool place_picture(Frame& frame, int x, int y, const DecodedPicture& picture, int key_a, int key_b,
                   TouchReport* touched);

// "<name>.bmp": the file a picture name stands for, whatever its format.
std::string picture_file_name(std::string_view name);

// One load: where the picture goes and how its 32-bit pixels are written.
// `frame` is only a label off the script thread; nothing but the script
// thread follows it.
struct ImageLoadJob {
    Frame* frame = nullptr;
    int x = 0, y = 0;
    std::string name;
    int key_a = 0, key_b = 0;
    ImageByteReader read;
    ScriptPlace origin{};  // where the script asked, for reports when the result is placed
};

// What a load produced, handed to the script thread whole.
struct ImageLoadResult {
    Frame* frame = nullptr;
    int x = 0, y = 0;
    int key_a = 0, key_b = 0;
    bool read = false;  // the file's bytes were had
    bool out_of_memory = false;
    DecodedPicture picture;
    std::string name;  // the job's
    ScriptPlace origin{};
};

// Reads and decodes; never touches the frame.
ImageLoadResult run_image_load(const ImageLoadJob& job);

// Puts a finished load into its frame: has_alpha follows the keys (both 0),
// and when the file was read the picture is drawn and the frame marked
// dirty. Returns true when the file was read; `touched` then holds the
// rectangle to report when it is valid, and `drawn` (may be null) says
// whether the picture's data could be drawn at all.
bool place_image_load(Frame& frame, const ImageLoadResult& result, TouchReport& touched,
                      bool* drawn = nullptr);

}  // namespace tarv
