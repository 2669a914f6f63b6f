#include "runtime/cursors.h"

namespace tarv {

namespace {

constexpr int kSize = 32;

// Fill colours of shapes 2 to 13, so the twelve shapes tell apart.
constexpr uint32_t kFill[12] = {0xFFFFFFFF, 0xFFFFE070, 0xFF80E0FF, 0xFFFF9090,
                                0xFF90FF90, 0xFFE0A0FF, 0xFFFFC060, 0xFF60C0FF,
                                0xFFC0C0C0, 0xFFFF60C0, 0xFFA0FFE0, 0xFFFFFFA0};

// Inside the arrow: a right triangle leaning left with a short tail.
bool in_arrow(int x, int y) {
    if (y < 17) return x <= y * 2 / 3 + 1 && x >= 0;
    if (y < 24) return x >= (y - 17) / 2 + 3 && x <= (y - 17) / 2 + 6;
    return false;
}

}  // namespace

CursorImage engine_cursor_image(int shape) {
    CursorImage img;
    if (shape < 2 || shape > 13) return img;
    img.width = img.height = kSize;
    img.pixels.assign(size_t(kSize * kSize), 0);
    const uint32_t fill = kFill[shape - 2];
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (!in_arrow(x, y)) continue;
            const bool edge = !in_arrow(x - 1, y) || !in_arrow(x + 1, y) || !in_arrow(x, y - 1) ||
                              !in_arrow(x, y + 1);
            img.pixels[size_t(y * kSize + x)] = edge ? 0xFF000000 : fill;
        }
    }
    // Shapes past the first carry a mark: as many dots as their number
    // within the set, beside the arrow's tail.
    for (int i = 0; i < shape - 2 && i < 12; ++i) {
        const int x = 14 + (i % 6) * 3, y = 20 + (i / 6) * 3;
        img.pixels[size_t(y * kSize + x)] = 0xFF000000;
        img.pixels[size_t(y * kSize + x + 1)] = 0xFF000000;
    }
    return img;
}

}  // namespace tarv
