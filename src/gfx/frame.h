// A Frame is an off-screen pixel buffer: 8 or 32 bits per pixel, 32-bit
// pixels are little-endian 0xAARRGGBB words, rows stored bottom-up (the row
// of y = height-1 first in memory). Pixels are addressed through row_at
// (a row known to be inside) or pixel_address (null outside the frame).
// Each frame keeps the rectangle drawn since the screen last looked at it.
#pragma once

#include <cstdint>
#include <memory>

namespace tarv {

// A rectangle of frame coordinates, corners inclusive; empty when x0 > x1.
// It grows point by point: drawing routines report the corners of what
// they changed.
struct TouchedRect {
    int x0 = 1, y0 = 1, x1 = 0, y1 = 0;

    bool empty() const { return x0 > x1; }
    void clear() { *this = TouchedRect{}; }
    void extend(int x, int y) {
        if (empty()) {
            x0 = x1 = x;
            y0 = y1 = y;
            return;
        }
        x0 = x < x0 ? x : x0;
        x1 = x > x1 ? x : x1;
        y0 = y < y0 ? y : y0;
        y1 = y > y1 ? y : y1;
    }
};

struct Frame {
    uint8_t* pixels = nullptr;  // first stored byte, at least 64-byte aligned
    std::unique_ptr<uint8_t[]> raw_block;
    int32_t width = 0, height = 0;
    int32_t bpp = 32;      // 8 or 32; other values are never drawn
    int dirty = 0;         // pixels changed since the device copy was made
    int texture_mode = 0;  // 2 when the frame lives on the device (scripts see it)
    uint32_t palette[256] = {};
    uint32_t red_mask = 0x00FF0000, green_mask = 0x0000FF00, blue_mask = 0x000000FF;
    uint32_t mask_pad[3] = {};
    int has_alpha = 0;
    int busy = 0;         // background loads not yet placed (script thread only)
    TouchedRect touched;  // drawn since the screen's last update pass

    size_t stride() const { return size_t(width) * size_t(bpp / 8); }
};

// First byte of row y (0 = top); y must be inside and the pixels present.
inline uint8_t* row_at(const Frame& f, int64_t y) {
    return f.pixels + size_t(f.height - 1 - y) * f.stride();
}

inline uint8_t* pixel_address(const Frame& f, int x, int y) {
    if (x < 0 || y < 0 || x >= f.width || y >= f.height || f.pixels == nullptr) return nullptr;
    return row_at(f, y) + size_t(x) * size_t(f.bpp / 8);
}

}  // namespace tarv
