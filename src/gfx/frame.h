// A Frame is an off-screen pixel buffer: 8 or 32 bits per pixel, 32-bit
// pixels are little-endian 0xAARRGGBB words, rows stored bottom-up (the row
// of y = height-1 first in memory). Every drawing routine addresses pixels
// through pixel_address, which is null outside the frame.
#pragma once

#include <cstdint>
#include <memory>

namespace tarv {

struct Frame {
    uint8_t* pixels = nullptr;          // first stored byte, at least 64-byte aligned
    std::unique_ptr<uint8_t[]> raw_block;
    int32_t width = 0, height = 0;
    int32_t bpp = 32;                   // 8 or 32; other values are never drawn
    int texture = 0;                    // display back-end texture handle, 0 when none
    int dirty = 0;
    int texture_mode = 0;               // 2 when the frame lives on the device
    uint32_t palette[256] = {};
    uint32_t red_mask = 0x00FF0000, green_mask = 0x0000FF00, blue_mask = 0x000000FF;
    uint32_t mask_pad[3] = {};
    int has_alpha = 0;
    int busy = 0;                       // background loads not yet placed (script thread only)
    // View fields, recomputed by frame_view before drawing.
    uint8_t* view_row0 = nullptr;
    intptr_t view_pitch = 0;
    int view_bytes = 0;

    size_t stride() const { return size_t(width) * size_t(bpp / 8); }
};

inline uint8_t* pixel_address(const Frame& f, int x, int y) {
    if (x < 0 || y < 0 || x >= f.width || y >= f.height || f.pixels == nullptr) return nullptr;
    return f.pixels + (size_t(f.height - y - 1) * size_t(f.width) + size_t(x)) * size_t(f.bpp / 8);
}

}  // namespace tarv
