/*
 * Shows a movie's picture in two ways. overlay_movie copies the visible part into a software image
 * and widens the presented rectangle. MovieTexture keeps a device texture the size of the picture
 * and draws it as two triangles. Both clear the picture's fresh flag once it is shown, so an
 * unchanged picture is not copied or uploaded again.
 */
#include "screen/movie_layer.h"

#include <algorithm>
#include <cstring>

#include "movie/movie_player.h"

namespace tarv {
namespace {

Rect intersect(Rect a, Rect b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    // Disjoint rectangles give zero width or height rather than a negative one. For example,
    // {0,0,10,10} and {20,0,5,5} give width 0.
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

Rect unite(Rect a, Rect b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

bool movie_covers(const MoviePicture& movie, int width, int height) {
    const Rect p = movie.place;
    return movie.visible() && p.x <= 0 && p.y <= 0 && p.x + p.w >= width && p.y + p.h >= height;
}

Rect overlay_movie(MoviePicture& movie, uint32_t* image, int width, int height, Rect dirty) {
    if (!movie.visible()) return dirty;
    const Rect place = movie.place;
    const Rect shown = intersect(place, {0, 0, width, height});
    if (shown.empty()) {
        movie.fresh = false;  // wholly off the screen: nothing to show, now or later
        return dirty;
    }
    // An old picture is copied again only when the dirty rectangle overlaps it, because
    // present_screen's refresh of that rectangle has overwritten the movie pixels there.
    if (!movie.fresh && intersect(shown, dirty).empty()) return dirty;
    for (int y = shown.y; y < shown.y + shown.h; ++y) {
        const uint32_t* src =
            movie.pixels.data() + size_t(y - place.y) * size_t(place.w) + size_t(shown.x - place.x);
        std::memcpy(image + size_t(y) * size_t(width) + size_t(shown.x), src, size_t(shown.w) * 4);
    }
    movie.fresh = false;
    return unite(dirty, shown);
}

void MovieTexture::draw(GpuDevice& device, MoviePicture& movie, int offset_x, int offset_y) {
    if (!movie.visible()) return;
    const Rect p = movie.place;
    if (handle_ && (width_ != p.w || height_ != p.h)) {
        device.destroy_texture(handle_);
        handle_ = 0;
    }
    if (!handle_) {
        handle_ = device.create_texture(p.w, p.h);
        if (!handle_) return;
        width_ = p.w;
        height_ = p.h;
        // A new texture starts without the picture, so the picture is marked fresh to force the
        // upload below.
        movie.fresh = true;
    }
    if (movie.fresh) {
        device.update_texture(handle_, movie.pixels.data(), p.w, Rect{0, 0, p.w, p.h});
        movie.fresh = false;
    }
    const float x0 = float(p.x + offset_x), y0 = float(p.y + offset_y);
    const float x1 = x0 + float(p.w), y1 = y0 + float(p.h);
    // Texel centres at the corners, as the device puts them: each pixel
    // shows one texel.
    const float u0 = 0.5f / float(p.w), u1 = 1 + u0, v0 = 0.5f / float(p.h), v1 = 1 + v0;
    const GpuVertex v[6] = {{x0, y0, 0xFFFFFFFFu, u0, v0}, {x1, y0, 0xFFFFFFFFu, u1, v0},
                            {x0, y1, 0xFFFFFFFFu, u0, v1}, {x1, y0, 0xFFFFFFFFu, u1, v0},
                            {x1, y1, 0xFFFFFFFFu, u1, v1}, {x0, y1, 0xFFFFFFFFu, u0, v1}};
    // Six vertices make two triangles covering the picture's place, each with a white vertex
    // colour.
    device.draw_triangles(handle_, v, 6, GpuBlend::alpha);
}

}  // namespace tarv
