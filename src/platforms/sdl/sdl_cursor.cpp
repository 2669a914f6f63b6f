// The SDL platform's mouse cursor: system and custom shapes, and the
// mapping between game and window coordinates that moving it uses.
#include <algorithm>

#include "platforms/sdl/sdl_platform.h"

namespace tarv {

void SdlPlatform::show_cursor(bool visible) {
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlPlatform::set_cursor(CursorShape shape, const CursorImage* image) {
    // A custom image must be 1 to 256 pixels on each side with at least width*height ARGB pixels;
    // otherwise the current cursor stays.
    if (shape == CursorShape::custom) {
        if (!image || image->width <= 0 || image->height <= 0 || image->width > 256 ||
            image->height > 256 ||
            image->pixels.size() < size_t(image->width) * size_t(image->height))
            return;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(image->pixels.data()), image->width, image->height, 32,
            image->width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) return;
        // The hot spot is clamped inside the image: hot_x 40 on a 32-wide image becomes 31.
        SDL_Cursor* cursor =
            SDL_CreateColorCursor(surface, std::clamp(image->hot_x, 0, image->width - 1),
                                  std::clamp(image->hot_y, 0, image->height - 1));
        SDL_FreeSurface(surface);
        if (!cursor) return;
        // The new cursor is made current before the old custom one is freed, so SDL never holds a
        // freed cursor.
        SDL_SetCursor(cursor);
        if (custom_cursor_) SDL_FreeCursor(custom_cursor_);
        custom_cursor_ = cursor;
        return;
    }
    SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
    if (shape == CursorShape::wait) id = SDL_SYSTEM_CURSOR_WAIT;
    if (shape == CursorShape::hand) id = SDL_SYSTEM_CURSOR_HAND;
    // System cursors are made on first use and kept per id. Any shape but wait and hand shows the
    // arrow, and a failed creation is tried again on the next call.
    SDL_Cursor*& cursor = system_cursors_[int(id)];
    if (!cursor) cursor = SDL_CreateSystemCursor(id);
    if (cursor) SDL_SetCursor(cursor);
}

// Window coordinates are in points; the renderer's output may have more
// pixels than that on a high-density display.
void SdlPlatform::window_from_game(int gx, int gy, int& wx, int& wy) {
    wx = gx;
    wy = gy;
    if (!renderer_ || !window_) return;
    int ox = 0, oy = 0, ww = 1, wh = 1, ow = 1, oh = 1;
    game_to_output(fit_, gx, gy, ox, oy);
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    // Output pixels are scaled to points: with output 2560 wide and window 1280, ox 1000 gives wx
    // 500. The long long product keeps the multiplication from overflowing int.
    wx = ow > 0 ? int(static_cast<long long>(ox) * ww / ow) : ox;
    wy = oh > 0 ? int(static_cast<long long>(oy) * wh / oh) : oy;
}

void SdlPlatform::game_from_window(int wx, int wy, int& gx, int& gy) {
    gx = wx;
    gy = wy;
    if (!renderer_ || !window_) return;
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    // Points are scaled up to output pixels (wx 500 gives 1000 in that example) before
    // output_to_game undoes the fit.
    const int ox = ww > 0 ? int(static_cast<long long>(wx) * ow / ww) : wx;
    const int oy = wh > 0 ? int(static_cast<long long>(wy) * oh / wh) : wy;
    output_to_game(fit_, ox, oy, gx, gy);
}

void SdlPlatform::warp_mouse(int x, int y) {
    if (!window_) return;
    int wx = 0, wy = 0;
    window_from_game(x, y, wx, wy);
    SDL_WarpMouseInWindow(window_, wx, wy);
}

}  // namespace tarv
