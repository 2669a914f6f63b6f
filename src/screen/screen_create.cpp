/*
 * Creates, replaces and destroys the screen record: a 32-bit image plus a sprite table. Both are
 * bounded by size limits, so oversize requests return false instead of allocating. Each success
 * marks the screen dirty, and creation starts the sprite list empty with head -1.
 */
#include "screen/screen_create.h"

#include <cstring>
#include <new>

#include "gfx/pixel_block.h"
#include "screen/sprites.h"

namespace tarv {
namespace {

// The largest sprite table and screen side we accept; beyond them scrinit
// reports that the record cannot be created instead of exhausting memory.
constexpr int kMaxSprites = 1 << 20;
constexpr int kMaxSide = 16384;

bool allocate_image(Frame& image, int width, int height) {
    // Negative or oversize sides fail before anything is allocated. The largest block asked for is
    // 16384 x 16384 x 4 bytes.
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return false;
    std::unique_ptr<uint8_t[]> block;
    uint8_t* pixels = allocate_pixel_block(block, size_t(width) * size_t(height) * 4, true);
    if (pixels == nullptr) return false;
    image.pixels = pixels;
    image.raw_block = std::move(block);
    image.width = width;
    image.height = height;
    image.bpp = 32;
    image.has_alpha = 0;
    image.dirty = 1;
    return true;
}

}  // namespace

int backend_code(const ScreenState& s) {
    if (!s.use_directx) return 0;
    return s.use_direct3d ? 2 : 1;
}

bool screen_image_replace(ScreenState& s, int width, int height) {
    if (!s.screen || !allocate_image(s.screen->image, width, height)) return false;
    s.screen->image.texture_mode = s.use_directx ? 1 : 0;
    mark_screen_dirty(s);
    return true;
}

bool screen_create(ScreenState& s, int width, int height, int depth, int sprite_count) {
    if (sprite_count < 0 || sprite_count > kMaxSprites) return false;
    // nothrow new gives null when allocation fails, and that is reported as false, the same as a
    // failed image.
    auto screen = std::unique_ptr<Screen>(new (std::nothrow) Screen);
    if (!screen || !allocate_image(screen->image, width, height)) return false;
    // A nonzero depth changes colour_depth only when DirectX is off.
    if (depth != 0 && !s.use_directx) s.colour_depth = depth;
    screen->image.texture_mode = s.use_directx ? 1 : 0;
    screen->sprites.resize(size_t(sprite_count));
    s.screen = std::move(screen);
    s.sprite_list_head = -1;
    mark_screen_dirty(s);
    return true;
}

void screen_destroy(ScreenState& s) {
    s.screen.reset();
    s.sprite_list_head = -1;
}

}  // namespace tarv
