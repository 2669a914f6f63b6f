/*
 * Writes 32-bit pixels as an uncompressed BMP with a 54-byte header (a 14-byte file header plus a
 * 40-byte info header) and rows padded to four bytes, at either 24 or 32 bits per pixel. It
 * returns nothing on a negative size, too few pixels, or a file over 4 GiB.
 */
#include "encoders/image_encoders.h"
#include "gfx/image_codec.h"

namespace tarv {
namespace {

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

}  // namespace

std::vector<uint8_t> encode_bmp(int width, int height, const std::vector<uint32_t>& p) {
    if (width < 0 || height < 0) return {};
    const int64_t total = int64_t(width) * height;
    if (int64_t(p.size()) < total) return {};
    // 24-bit loses alpha and skips pure blue, so those images go out as 32-bit.
    bool plain = true;
    // A single pixel that is not fully opaque, or that is exactly pure blue, switches the whole
    // image to 32 bits.
    for (int64_t i = 0; i < total && plain; ++i) {
        uint32_t v = p[size_t(i)];
        plain = (v >> 24) == 0xFF && (v & 0x00FFFFFF) != 0x000000FF;
    }
    const int bits = plain ? 24 : 32;
    // Rows round up to four bytes; a width of 5 at 24 bits gives 15 bytes, padded to 16.
    const int64_t row = ((int64_t(width) * bits / 8) + 3) & ~int64_t(3);
    const int64_t size = 54 + row * height;
    if (size > int64_t(UINT32_MAX)) return {};
    std::vector<uint8_t> b(size_t(size), 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, uint32_t(size));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, uint32_t(width));
    put32(b, 22, uint32_t(height));
    put16(b, 26, 1);
    put16(b, 28, uint32_t(bits));
    put32(b, 34, uint32_t(row * height));
    // Horizontal and vertical resolution, 2835 pixels per metre.
    put32(b, 38, 2835);
    put32(b, 42, 2835);
    // Pixels are already bottom row first, as the file stores them.
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* out = b.data() + 54 + size_t(y * row);
        for (int64_t x = 0; x < width; ++x) {
            // Bytes go out from the low end of the pixel: blue, green, red, then alpha only at 32
            // bits.
            uint32_t v = p[size_t(y * width + x)];
            *out++ = uint8_t(v);
            *out++ = uint8_t(v >> 8);
            *out++ = uint8_t(v >> 16);
            if (bits == 32) *out++ = uint8_t(v >> 24);
        }
    }
    return b;
}

}  // namespace tarv
