/*
 * Copies the dirty rectangle of the screen image into a buffer kept between calls and forces every
 * copied pixel opaque. It then lays the movie over the buffer, hands the changed rectangle to the
 * platform and resets the dirty state. fill_box and present_frame work on plain 32-bit frames for
 * dialogs, writing and showing pixels with no dirty tracking.
 */
#include "screen/present.h"

#include <algorithm>
#include <cstring>

#include "movie/movie_player.h"
#include "platform/platform.h"
#include "screen/movie_layer.h"
#include "screen/screen_view.h"
#include "screen/sprites.h"

namespace tarv {

bool present_screen(const ScreenView& view, std::vector<uint32_t>& buffer) {
    ScreenState& s = view.screen;
    const Frame& image = s.screen->image;
    int w = image.width, h = image.height;
    size_t count = size_t(w) * size_t(h);
    // A buffer of the wrong size (the first call, or a resized screen) is refilled with opaque
    // black and the screen marked dirty. The rectangle is then clipped to 0..w-1 and 0..h-1, so
    // the row copies below stay inside the buffer.
    if (buffer.size() != count) {
        buffer.assign(count, 0xFF000000u);
        mark_screen_dirty(s);
        s.dirty_left = std::max(s.dirty_left, 0);
        s.dirty_top = std::max(s.dirty_top, 0);
        s.dirty_right = std::min(s.dirty_right, w - 1);
        s.dirty_bottom = std::min(s.dirty_bottom, h - 1);
    }
    Rect dirty;
    if (!dirty_empty(s) && image.pixels) {
        int cols = s.dirty_right - s.dirty_left + 1;
        for (int y = s.dirty_top; y <= s.dirty_bottom; ++y) {
            const uint8_t* src = pixel_address(image, s.dirty_left, y);
            uint32_t* dst = buffer.data() + size_t(y) * size_t(w) + size_t(s.dirty_left);
            std::memcpy(dst, src, size_t(cols) * 4);
            // The window shows the picture opaque whatever the alpha bytes hold.
            for (int x = 0; x < cols; ++x) dst[x] |= 0xFF000000u;
        }
        dirty = {s.dirty_left, s.dirty_top, cols, s.dirty_bottom - s.dirty_top + 1};
    }
    dirty = overlay_movie(view.movie.picture(), buffer.data(), w, h, dirty);
    // When neither the image nor the movie changed, nothing is presented, but the dirty state is
    // still reset.
    const bool presented = !dirty.empty();
    if (presented) view.platform.present(buffer.data(), w, h, w, dirty);
    reset_dirty(s);
    return presented;
}

void fill_box(Frame& f, int x, int y, int w, int h, uint32_t colour) {
    for (int row = std::max(0, y); row < std::min(f.height, y + h); ++row) {
        for (int col = std::max(0, x); col < std::min(f.width, x + w); ++col) {
            std::memcpy(pixel_address(f, col, row), &colour, 4);
        }
    }
}

void present_frame(Platform& platform, const Frame& f, std::vector<uint32_t>& buffer) {
    buffer.resize(size_t(f.width) * size_t(f.height));
    for (int y = 0; y < f.height; ++y) {
        std::memcpy(&buffer[size_t(y) * size_t(f.width)], pixel_address(f, 0, y),
                    size_t(f.width) * 4);
    }
    platform.present(buffer.data(), f.width, f.height, f.width, Rect{0, 0, f.width, f.height});
}

}  // namespace tarv
