// The picture formats that frames load: Windows BMP (8/16/24/32 bits) and
// the engine's compressed FD and FE images, plus "FC" and "8P" headers that
// only size new frames. Everything here is pure: bytes in, pixels out (or
// drawn into a Frame record), no Engine, so tools and fuzzers use it
// directly. No decoder reads past its input or writes past its buffer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gfx/frame.h"
#include "gfx/touch.h"

namespace tarv {

using Bytes = std::span<const uint8_t>;

// Largest image (width x height) a decoder will allocate a buffer for.
constexpr int64_t kMaxImagePixels = int64_t(1) << 26;

struct ImageHeader {
    int32_t width = 0, height = 0;
    int32_t bpp = 0;
};

// Size and depth for creating a frame: "8P", "F" + C/D/E (either case), and
// anything else read as a BMP header. False when the bytes are too short.
bool probe_image_header(Bytes data, ImageHeader& out);

enum class ImageKind { unknown, bmp, fd, fe };
// The decoder that loads pixels from these bytes.
ImageKind image_kind(Bytes data);

// An FD or FE image decoded: width x height pixels 0xAARRGGBB, bottom row
// first, plus 16 spare pixels. `bpp` is the header's byte 2 (32: alpha).
struct DecodedImage {
    int32_t width = 0, height = 0;
    int32_t bpp = 0;
    std::vector<uint32_t> pixels;
};

// False (and `out` unusable) for a bad header, a size over `max_pixels`, a
// symbol that does not exist or a stream that ends before the image does.
bool decode_fd(Bytes data, DecodedImage& out, int64_t max_pixels = kMaxImagePixels);
bool decode_fe(Bytes data, DecodedImage& out, int64_t max_pixels = kMaxImagePixels);

// Draws a BMP at (x, y) with the key rules of keyA / keyB. False (nothing
// drawn) when the header is unusable or the pixel rows are not all present.
bool draw_bmp(Frame& frame, int x, int y, Bytes data, int key_a, int key_b, TouchReport* touched);
// Places a decoded FD/FE image at (x, y): raw rows, or plotted with the
// opacity rule when the image has alpha and the keys ask for blending.
void place_decoded(Frame& frame, int x, int y, const DecodedImage& image, int key_a, int key_b,
                   TouchReport* touched);
// Recognises the bytes and draws them (BMP, FD or FE). False when nothing
// could be drawn (unknown or broken data).
bool draw_image(Frame& frame, int x, int y, Bytes data, int key_a, int key_b, TouchReport* touched,
                int64_t max_pixels = kMaxImagePixels);

}  // namespace tarv
