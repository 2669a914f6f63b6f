// The SDL platform's window: creating and closing it, its title, the
// displays and their modes, the layout (window or full screen), opacity and
// raising it.
#include <algorithm>
#include <cstdio>

#include "platforms/sdl/sdl_platform.h"
#include "platforms/sdl/x11_window.h"

namespace tarv {

bool SdlPlatform::create_window(const WindowSpec& spec) {
    // Any earlier window, renderer, textures and queued events are dropped before the new ones are
    // made.
    destroy_window();
    game_w_ = std::max(1, spec.width);
    game_h_ = std::max(1, spec.height);
    int scale = spec.scale;
    if (scale <= 0) {
        SDL_DisplayMode mode;
        scale = 1;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
            // A scale of zero or less picks the largest whole factor that fits 90% of display 0:
            // with a 1920x1080 desktop and a 640x480 game, 1728/640 and 972/480 both give 2. The
            // result is never below 1.
            scale = std::max(1, std::min(mode.w * 9 / 10 / game_w_, mode.h * 9 / 10 / game_h_));
        }
    }
    window_scale_ = scale;
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    window_ = SDL_CreateWindow(spec.title_utf8.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, game_w_ * scale, game_h_ * scale, flags);
    if (!window_) return false;
    // Target-texture support is required because both the canvas and sharp_ are render targets.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) {
        SDL_DestroyWindow(window_);
        // Clearing window_ keeps has_window false after the failure.
        window_ = nullptr;
        return false;
    }
    // SDL quietly takes another render driver when the one SDL_RENDER_DRIVER
    // names cannot start; whoever asked for it should know.
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    SDL_RendererInfo info{};
    if (asked && *asked && SDL_GetRendererInfo(renderer_, &info) == 0 && info.name &&
        SDL_strcasecmp(asked, info.name) != 0) {
        std::fprintf(stderr, "tarv: render driver \"%s\" is not available; drawing with \"%s\"\n",
                     asked, info.name);
    }
    // A fresh layout has picture and canvas at the game size, and the window rectangle sits where
    // SDL placed it, at the scaled size.
    layout_ = ScreenLayout{};
    layout_.picture_width = layout_.canvas_width = game_w_;
    layout_.picture_height = layout_.canvas_height = game_h_;
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    layout_.window = Rect{x, y, game_w_ * scale, game_h_ * scale};
    // The gpu device gets two hooks: the first makes it draw onto the clipped canvas, and the
    // second marks the picture as gpu-drawn with a read-back due, then shows it.
    gpu_ = std::make_unique<SdlGpuDevice>(
        renderer_, [this] { begin_canvas(); },
        [this] {
            picture_on_gpu_ = true;
            read_back_due_ = true;
            show_canvas();
        });
    // The new window starts with a black canvas shown.
    if (ensure_canvas()) {
        begin_canvas();
        show_canvas();
    }
    return true;
}

void SdlPlatform::destroy_window() {
    // The gpu device is dropped first, and the textures next, because all of them were made over
    // the renderer destroyed below.
    gpu_.reset();
    for (SDL_Texture** t : {&texture_, &canvas_, &sharp_}) {
        if (*t) SDL_DestroyTexture(*t);
        *t = nullptr;
    }
    // Zeroed sizes make ensure_texture and ensure_canvas build new textures for the next window.
    texture_w_ = texture_h_ = canvas_w_ = canvas_h_ = sharp_w_ = sharp_h_ = 0;
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    queue_.clear();
}

void SdlPlatform::set_title(std::string_view utf8) {
    if (window_) SDL_SetWindowTitle(window_, std::string(utf8).c_str());
}

int SdlPlatform::display_index() const {
    // With no window, or when SDL reports an error, display 0 is used.
    const int index = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
    return index < 0 ? 0 : index;
}

std::vector<DisplayMode> SdlPlatform::display_modes() {
    std::vector<DisplayMode> modes;
    const int display = display_index();
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(display, i, &m) != 0) continue;
        // Depth is bytes per pixel times 8, so a 4-byte format gives 32.
        modes.push_back(DisplayMode{m.w, m.h, int(SDL_BYTESPERPIXEL(m.format)) * 8});
    }
    return modes;
}

DesktopInfo SdlPlatform::desktop() {
    DesktopInfo d;
    const int display = display_index();
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(display, &mode) == 0) {
        d.width = mode.w;
        d.height = mode.h;
        d.depth = int(SDL_BYTESPERPIXEL(mode.format)) * 8;
    }
    // The rectangle starts as the desktop size at the origin in case neither bounds call succeeds.
    SDL_Rect r{0, 0, d.width, d.height};
    if (SDL_GetDisplayUsableBounds(display, &r) != 0) SDL_GetDisplayBounds(display, &r);
    d.usable = Rect{r.x, r.y, r.w, r.h};
    // The virtual screen spans every display.
    int x0 = r.x, y0 = r.y, x1 = r.x + r.w, y1 = r.y + r.h;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect b;
        if (SDL_GetDisplayBounds(i, &b) != 0) continue;
        x0 = std::min(x0, b.x);
        y0 = std::min(y0, b.y);
        x1 = std::max(x1, b.x + b.w);
        y1 = std::max(y1, b.y + b.h);
    }
    d.virtual_screen = Rect{x0, y0, x1 - x0, y1 - y0};
    if (window_) {
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) {
            d.frame_left = left;
            d.frame_top = top;
            d.frame_right = right;
            d.frame_bottom = bottom;
        }
    }
    d.window_scale = window_scale_;
    return d;
}

bool SdlPlatform::set_layout(const ScreenLayout& layout) {
    // Without a window the layout is only stored, and full screen is reported as failed.
    if (!window_) {
        layout_ = layout;
        return !layout.fullscreen;
    }
    const Uint32 flags = SDL_GetWindowFlags(window_);
    if (layout.fullscreen) {
        if (options_.exclusive_fullscreen) {
            // A real switch of the display to the canvas's mode.
            SDL_DisplayMode want{SDL_PIXELFORMAT_UNKNOWN, layout.canvas_width, layout.canvas_height,
                                 0, nullptr};
            SDL_DisplayMode got;
            // The closest mode must match the canvas exactly, otherwise false is returned before
            // the window is changed.
            if (!SDL_GetClosestDisplayMode(display_index(), &want, &got) ||
                got.w != layout.canvas_width || got.h != layout.canvas_height)
                return false;
            if (SDL_SetWindowDisplayMode(window_, &got) != 0) return false;
            // The desktop flag contains the plain full screen bit, so this comparison also
            // switches a desktop full screen over to the exclusive one.
            if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != SDL_WINDOW_FULLSCREEN &&
                SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0)
                return false;
        } else if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != SDL_WINDOW_FULLSCREEN_DESKTOP &&
                   SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            return false;
        }
        // SDL now draws for the whole display; where no window manager
        // acts on the request, the window is made to cover it here.
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(display_index(), &bounds) == 0)
            cover_bounds_without_window_manager(window_, bounds);
    } else {
        // Full screen and maximized states are left first so the size and position below apply to
        // a normal window. An empty rectangle keeps the current size and place.
        if (flags & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(window_, 0);
        if (flags & SDL_WINDOW_MAXIMIZED) SDL_RestoreWindow(window_);
        if (!layout.window.empty()) {
            SDL_SetWindowSize(window_, layout.window.w, layout.window.h);
            SDL_SetWindowPosition(window_, layout.window.x, layout.window.y);
        }
    }
    // This compares against the old layout, so it must run before layout_ is overwritten.
    const bool moved_picture = layout.canvas_width != layout_.canvas_width ||
                               layout.canvas_height != layout_.canvas_height ||
                               layout.offset_x != layout_.offset_x ||
                               layout.offset_y != layout_.offset_y;
    layout_ = layout;
    if (ensure_canvas() && moved_picture && !picture_on_gpu_) {
        // The software picture is re-drawn at its new place at once; the
        // gpu picture comes with the next frame.
        begin_canvas();
        if (texture_) {
            // The texture is drawn at its own last uploaded size.
            const SDL_Rect dst{layout_.offset_x, layout_.offset_y, texture_w_, texture_h_};
            SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
        }
        show_canvas();
    }
    return true;
}

void SdlPlatform::set_window_opacity(float opacity) {
    // Opacity is clamped to the range 0 to 1 before it reaches SDL.
    if (window_) SDL_SetWindowOpacity(window_, std::clamp(opacity, 0.0f, 1.0f));
}

void SdlPlatform::raise_window() {
    if (window_) SDL_RaiseWindow(window_);
}

}  // namespace tarv
