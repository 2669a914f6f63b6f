/*
 * Runs the game on SDL: window and display queries, SDL events turned into queued PlatformEvents,
 * a steady clock, message boxes, cursors, input state, audio, clipboard, fonts, folders and
 * opening links. A software frame enters through present, lands in the streaming texture_, is
 * copied at the layout offset onto the render-target canvas_ (begin_canvas clears it and clips to
 * the picture), and show_canvas scales canvas_ onto the window by the chosen filter, for the sharp
 * filter through the intermediate sharp_. A GPU frame is drawn by SdlGpuDevice, whose begin and
 * show callbacks call the same begin_canvas and show_canvas and mark the picture as on the GPU, so
 * presented_image reads it back from canvas_ only when asked. show_canvas records fit_, and every
 * mapping between window and game coordinates uses it, so those mappings follow the last frame
 * shown. init must succeed before create_window, and a window must exist before anything is drawn.
 */
#include "platforms/sdl/sdl_platform.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/folders.h"
#include "platforms/fonts.h"
#include "platforms/sdl/keymap.h"
#include "platforms/sdl/sdl_message_box.h"
#include "platforms/sdl/x11_window.h"

// The process environment, passed unchanged to the opener started by shell_open.
extern char** environ;

namespace tarv {

namespace {

constexpr int kVkLButton = 0x01, kVkRButton = 0x02, kVkMButton = 0x04, kVkXButton1 = 0x05,
              kVkXButton2 = 0x06;

// translate lets only the left, right and middle buttons reach this, so any other value falls back
// to left.
MouseButton button_from_sdl(Uint8 b) {
    if (b == SDL_BUTTON_RIGHT) return MouseButton::right;
    if (b == SDL_BUTTON_MIDDLE) return MouseButton::middle;
    return MouseButton::left;
}

}  // namespace

// Precomputes, for each of the 256 virtual keys, the scancodes that key_pressed checks.
SdlPlatform::SdlPlatform(const PlatformOptions& options) : options_(options) {
    for (int vk = 0; vk < 256; ++vk) vk_scancodes_[vk] = scancodes_for_vk(vk);
}

// Openers are reaped without waiting, audio is closed, then joysticks and the window
// (destroy_window drops the GPU device before the renderer), then cursors. SDL_Quit runs only when
// init got past its checks.
SdlPlatform::~SdlPlatform() {
    reap_openers();
    close_audio();
    for (auto& [index, joy] : joysticks_) SDL_JoystickClose(joy);
    joysticks_.clear();
    destroy_window();
    for (auto& [shape, cursor] : system_cursors_) SDL_FreeCursor(cursor);
    if (custom_cursor_) SDL_FreeCursor(custom_cursor_);
    if (sdl_ready_) SDL_Quit();
}

bool SdlPlatform::init(std::string& error) {
    // Hints are set before SDL_Init so they are in force when SDL starts.
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    // Alt+Tab away from a full-screen game leaves it full screen; the
    // engine decides when to leave.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = SDL_GetError();
        return false;
    }
    // Without a display SDL falls back to its invisible drivers; a window
    // there would wait for a player who cannot see it. They are used only
    // when SDL_VIDEODRIVER names them.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    // The driver name appearing anywhere in SDL_VIDEODRIVER counts as asked for.
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
        !(asked && std::strstr(asked, driver))) {
        error = "no display available";
        SDL_Quit();
        return false;
    }
    sdl_ready_ = true;
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);  // no joystick support is not an error
    return true;
}

// --- window -------------------------------------------------------------

bool SdlPlatform::create_window(const WindowSpec& spec) {
    // Any earlier window, its textures and its GPU device go first. The game size is at least 1 so
    // the scale sums below never divide by zero.
    destroy_window();
    game_w_ = std::max(1, spec.width);
    game_h_ = std::max(1, spec.height);
    int scale = spec.scale;
    // A scale of zero or less picks the largest whole multiple that fits 90% of the desktop, at
    // least 1. Example: a 1920x1080 desktop and a 640x480 game give min(1728/640, 972/480) =
    // min(2, 2) = 2.
    if (scale <= 0) {
        SDL_DisplayMode mode;
        scale = 1;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
            scale = std::max(1, std::min(mode.w * 9 / 10 / game_w_, mode.h * 9 / 10 / game_h_));
        }
    }
    window_scale_ = scale;
    // With high density the renderer's output may have more pixels than the window has points;
    // window_from_game and game_from_window convert between the two.
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    window_ = SDL_CreateWindow(spec.title_utf8.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, game_w_ * scale, game_h_ * scale, flags);
    if (!window_) return false;
    // Render targets are needed because canvas_ and sharp_ are drawn into.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) {
        SDL_DestroyWindow(window_);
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
    // The first layout has canvas and picture both the game size with no offset, and records the
    // window's centred place and scaled size.
    layout_ = ScreenLayout{};
    layout_.picture_width = layout_.canvas_width = game_w_;
    layout_.picture_height = layout_.canvas_height = game_h_;
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    layout_.window = Rect{x, y, game_w_ * scale, game_h_ * scale};
    // The GPU device's frames run on the same canvas. Its show marks the picture as on the GPU and
    // due for read-back before showing, so presented_image knows presented_ is stale.
    gpu_ = std::make_unique<SdlGpuDevice>(
        renderer_, [this] { begin_canvas(); },
        [this] {
            picture_on_gpu_ = true;
            read_back_due_ = true;
            show_canvas();
        });
    // A cleared canvas is shown at once, so the new window starts out black.
    if (ensure_canvas()) {
        begin_canvas();
        show_canvas();
    }
    return true;
}

void SdlPlatform::destroy_window() {
    // The GPU device goes first so its textures are destroyed while their renderer still exists.
    gpu_.reset();
    for (SDL_Texture** t : {&texture_, &canvas_, &sharp_}) {
        if (*t) SDL_DestroyTexture(*t);
        *t = nullptr;
    }
    // Zeroed sizes make ensure_texture and ensure_canvas create fresh textures for the next
    // renderer.
    texture_w_ = texture_h_ = canvas_w_ = canvas_h_ = sharp_w_ = sharp_h_ = 0;
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    // Events queued for the old window are dropped.
    queue_.clear();
}

void SdlPlatform::set_title(std::string_view utf8) {
    if (window_) SDL_SetWindowTitle(window_, std::string(utf8).c_str());
}

int SdlPlatform::display_index() const {
    // Without a window, or when SDL reports an error, display 0 is used.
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
        // The depth is bytes per pixel times 8; a 4-byte format gives 32.
        modes.push_back(DisplayMode{m.w, m.h, int(SDL_BYTESPERPIXEL(m.format)) * 8});
    }
    return modes;
}

DesktopInfo SdlPlatform::desktop() {
    DesktopInfo d;
    const int display = display_index();
    SDL_DisplayMode mode;
    // When SDL fails, width, height and depth keep DesktopInfo's own values.
    if (SDL_GetDesktopDisplayMode(display, &mode) == 0) {
        d.width = mode.w;
        d.height = mode.h;
        d.depth = int(SDL_BYTESPERPIXEL(mode.format)) * 8;
    }
    SDL_Rect r{0, 0, d.width, d.height};
    // The usable area is preferred; when it cannot be had, the full bounds are used, and when both
    // fail r keeps its origin and the desktop size.
    if (SDL_GetDisplayUsableBounds(display, &r) != 0) SDL_GetDisplayBounds(display, &r);
    d.usable = Rect{r.x, r.y, r.w, r.h};
    // The virtual screen spans every display.
    int x0 = r.x, y0 = r.y, x1 = r.x + r.w, y1 = r.y + r.h;
    // Starting from r means the union includes the usable area even when a bounds query fails.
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
        // Frame sizes are filled in only when the window manager reports them.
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
    // Without a window the layout is only stored, and full screen counts as a failure because none
    // can be entered.
    if (!window_) {
        layout_ = layout;
        return !layout.fullscreen;
    }
    const Uint32 flags = SDL_GetWindowFlags(window_);
    if (layout.fullscreen) {
        // The exclusive mode must match the canvas exactly: a 640x480 canvas needs a 640x480
        // display mode, and a closest mode of any other size makes the call fail with layout_
        // unchanged.
        if (options_.exclusive_fullscreen) {
            // A real switch of the display to the canvas's mode.
            SDL_DisplayMode want{SDL_PIXELFORMAT_UNKNOWN, layout.canvas_width, layout.canvas_height,
                                 0, nullptr};
            SDL_DisplayMode got;
            if (!SDL_GetClosestDisplayMode(display_index(), &want, &got) ||
                got.w != layout.canvas_width || got.h != layout.canvas_height)
                return false;
            if (SDL_SetWindowDisplayMode(window_, &got) != 0) return false;
            // The full-screen-desktop flag contains the full-screen bit, so masking with it and
            // comparing tells exclusive from desktop full screen; a window already exclusive skips
            // the call.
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
        // The full-screen bit is set in both kinds of full screen, so this leaves either one.
        if (flags & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(window_, 0);
        if (flags & SDL_WINDOW_MAXIMIZED) SDL_RestoreWindow(window_);
        // An empty window rect keeps the window's current size and place.
        if (!layout.window.empty()) {
            SDL_SetWindowSize(window_, layout.window.w, layout.window.h);
            SDL_SetWindowPosition(window_, layout.window.x, layout.window.y);
        }
    }
    // Compared with the old layout_, so this must come before layout_ is replaced.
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
            // The streaming texture is drawn whole at the new offset.
            const SDL_Rect dst{layout_.offset_x, layout_.offset_y, texture_w_, texture_h_};
            SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
        }
        show_canvas();
    }
    return true;
}

void SdlPlatform::set_window_opacity(float opacity) {
    if (window_) SDL_SetWindowOpacity(window_, std::clamp(opacity, 0.0f, 1.0f));
}

void SdlPlatform::raise_window() {
    if (window_) SDL_RaiseWindow(window_);
}

bool SdlPlatform::poll_event(PlatformEvent& event) {
    // Finished openers are reaped on every poll.
    if (!openers_.empty()) reap_openers();
    SDL_Event e;
    while (queue_.empty() && SDL_PollEvent(&e)) translate(e);
    if (queue_.empty()) return false;
    event = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

// Returns whether the queue holds anything after this event.
bool SdlPlatform::translate(const SDL_Event& e) {
    using T = PlatformEvent::Type;
    // push copies ev as it stands, so one event can be pushed twice with a field changed in
    // between.
    PlatformEvent ev;
    auto push = [&](T type) {
        ev.type = type;
        queue_.push_back(ev);
    };
    switch (e.type) {
        case SDL_QUIT:
            push(T::close_request);
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    push(T::close_request);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    push(T::focus_gained);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    push(T::focus_lost);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    push(T::minimized);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                    push(T::restored);
                    break;
                case SDL_WINDOWEVENT_MAXIMIZED:
                    push(T::maximized);
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                // A size change is handled like an expose: the picture is shown again.
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    push(T::expose);
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            ev.vk = vk_from_scancode(e.key.keysym.scancode);
            // Keys with no virtual key are dropped.
            if (ev.vk == 0) break;
            ev.repeat = e.key.repeat != 0;
            ev.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            push(e.type == SDL_KEYDOWN ? T::key_down : T::key_up);
            break;
        case SDL_TEXTINPUT:
            ev.utf8 = e.text.text;
            push(T::text);
            break;
        case SDL_MOUSEMOTION:
            game_from_window(e.motion.x, e.motion.y, ev.x, ev.y);
            push(T::mouse_move);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // X1 and X2 presses queue no event; key_pressed still sees them from the mouse state.
            if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT &&
                e.button.button != SDL_BUTTON_MIDDLE)
                break;
            ev.button = button_from_sdl(e.button.button);
            game_from_window(e.button.x, e.button.y, ev.x, ev.y);
            push(e.type == SDL_MOUSEBUTTONDOWN ? T::mouse_down : T::mouse_up);
            break;
        case SDL_MOUSEWHEEL: {
            // A flipped wheel is negated so that a given delta always means the same physical
            // turn.
            const int flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            if (e.wheel.y != 0) {
                ev.delta = e.wheel.y * flip;
                push(T::wheel);
            }
            if (e.wheel.x != 0) {
                ev.delta = e.wheel.x * flip;
                push(T::hwheel);
            }
            break;
        }
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
            // Device indexes shift when a pad goes: reopen on the next query.
            for (auto& [index, joy] : joysticks_) SDL_JoystickClose(joy);
            joysticks_.clear();
            push(T::joystick_changed);
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            // A device reset loses textures; a targets reset only loses what render targets held.
            // The GPU device is told which one happened, and an expose asks for the picture again.
            if (e.type == SDL_RENDER_DEVICE_RESET) {
                // The streaming texture went with the device; the next
                // present re-creates it and uploads the whole picture.
                texture_ = nullptr;
                texture_w_ = texture_h_ = 0;
            }
            if (gpu_) gpu_->on_reset(e.type == SDL_RENDER_DEVICE_RESET);
            push(T::expose);
            break;
        default:
            break;
    }
    return !queue_.empty();
}

// --- clock ----------------------------------------------------------------

uint64_t SdlPlatform::now_ms() {
    // Milliseconds are derived from the microsecond count, so both share start_.
    return now_us() / 1000;
}

uint64_t SdlPlatform::now_us() {
    // The steady clock is not moved by changes to the wall clock.
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start_)
                        .count());
}

void SdlPlatform::sleep_until_ms(uint64_t ms) {
    // A bound keeps a wild wake time from freezing the window for ever; the
    // main loop calls again when it still has to wait.
    const uint64_t now = now_ms();
    if (ms <= now) return;
    const uint64_t wait = std::min<uint64_t>(ms - now, 1000);
    // The wake time is absolute, measured from start_. Example: at 500 ms asked for 3000, the wait
    // is capped at 1000 and the thread wakes at 1500.
    std::this_thread::sleep_until(start_ + std::chrono::milliseconds(now + wait));
}

// --- message boxes ----------------------------------------------------------------

BoxAnswer SdlPlatform::message_box(BoxIcon icon, BoxButtons buttons, std::string_view title_utf8,
                                   std::string_view text_utf8) {
    // Each button's id is the BoxAnswer it stands for.
    std::vector<SDL_MessageBoxButtonData> list;
    auto add = [&](BoxAnswer answer, const char* label) {
        list.push_back(SDL_MessageBoxButtonData{0, int(answer), label});
    };
    switch (buttons) {
        case BoxButtons::ok:
            add(BoxAnswer::ok, "OK");
            break;
        case BoxButtons::ok_cancel:
            add(BoxAnswer::ok, "OK");
            add(BoxAnswer::cancel, "キャンセル");
            break;
        case BoxButtons::yes_no:
            add(BoxAnswer::yes, "はい");
            add(BoxAnswer::no, "いいえ");
            break;
        case BoxButtons::yes_no_cancel:
            add(BoxAnswer::yes, "はい");
            add(BoxAnswer::no, "いいえ");
            add(BoxAnswer::cancel, "キャンセル");
            break;
    }
    // The first button answers Return and the last Escape; for yes_no_cancel, Return gives yes and
    // Escape cancel.
    list.front().flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    list.back().flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    Uint32 flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    if (icon == BoxIcon::warning)
        flags |= SDL_MESSAGEBOX_WARNING;
    else if (icon == BoxIcon::error)
        flags |= SDL_MESSAGEBOX_ERROR;
    else
        flags |= SDL_MESSAGEBOX_INFORMATION;
    const std::string title(title_utf8), text(text_utf8);
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = window_;
    data.title = title.c_str();
    data.message = text.c_str();
    data.numbuttons = int(list.size());
    data.buttons = list.data();
    int chosen = -1;
    // A box that failed, was closed without a button or was ended by a stop gives the last
    // button's answer. Its text goes to stderr, except when a stop was asked for.
    if (show_stoppable_message_box(data, chosen, stop_check_) != 0 || chosen < 0) {
        if (!stop_check_ || !stop_check_())
            std::fprintf(stderr, "tarv: %s: %s\n", title.c_str(), text.c_str());
        // Closed without a button (or no box possible): the Escape button.
        return static_cast<BoxAnswer>(list.back().buttonid);
    }
    // chosen is a button id, which is itself a BoxAnswer value.
    return static_cast<BoxAnswer>(chosen);
}

// --- presenting --------------------------------------------------------------------

bool SdlPlatform::ensure_texture(int width, int height) {
    // Returns true only when a texture was newly made, so present then uploads the whole picture.
    if (texture_ && texture_w_ == width && texture_h_ == height) return false;
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 width, height);
    // On failure texture_ is null and its sizes 0, so the next call tries again.
    texture_w_ = texture_ ? width : 0;
    texture_h_ = texture_ ? height : 0;
    // The game size follows the picture last presented, even when the texture could not be made.
    game_w_ = width;
    game_h_ = height;
    return true;
}

bool SdlPlatform::ensure_canvas() {
    if (!renderer_) return false;
    // The canvas takes the layout's size, at least 1x1. False without a renderer or when the
    // texture cannot be made.
    const int w = std::max(1, layout_.canvas_width), h = std::max(1, layout_.canvas_height);
    if (canvas_ && canvas_w_ == w && canvas_h_ == h) return true;
    if (canvas_) SDL_DestroyTexture(canvas_);
    canvas_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    canvas_w_ = canvas_ ? w : 0;
    canvas_h_ = canvas_ ? h : 0;
    return canvas_ != nullptr;
}

void SdlPlatform::begin_canvas() {
    if (!ensure_canvas()) return;
    SDL_SetRenderTarget(renderer_, canvas_);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // The whole canvas is cleared black before the clip narrows to the picture.
    SDL_RenderClear(renderer_);
    // Nothing drawn for the game picture lands in the bars around it.
    const SDL_Rect picture{layout_.offset_x, layout_.offset_y, layout_.picture_width,
                           layout_.picture_height};
    SDL_RenderSetClipRect(renderer_, &picture);
}

void SdlPlatform::show_canvas() {
    if (!renderer_) return;
    // The clip is removed before the target moves to the window so the window clear and copy are
    // not cut.
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    // fit_ is recomputed on every show from the current output size; the coordinate mappings read
    // it.
    fit_.canvas_width = std::max(1, canvas_w_);
    fit_.canvas_height = std::max(1, canvas_h_);
    fit_.offset_x = layout_.offset_x;
    fit_.offset_y = layout_.offset_y;
    // The target rect from fit_canvas is in output pixels; integer_scale is passed through.
    fit_.target = fit_canvas(fit_.canvas_width, fit_.canvas_height, ow, oh, options_.integer_scale);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (!canvas_) {
        SDL_RenderPresent(renderer_);
        return;
    }
    const Rect& t = fit_.target;
    const SDL_Rect dst{t.x, t.y, t.w, t.h};
    SDL_Texture* source = canvas_;
    // Exact means the same whole scale on both axes: a 640x480 canvas in 1280x960 is exact at 2,
    // in 1280x1024 it is not.
    const bool exact =
        t.w % canvas_w_ == 0 && t.h % canvas_h_ == 0 && t.w / canvas_w_ == t.h / canvas_h_;
    switch (options_.filter) {
        case ScaleFilter::nearest:
            SDL_SetTextureScaleMode(canvas_, SDL_ScaleModeNearest);
            break;
        case ScaleFilter::linear:
            SDL_SetTextureScaleMode(canvas_, SDL_ScaleModeLinear);
            break;
        case ScaleFilter::sharp: {
            SDL_SetTextureScaleMode(canvas_, SDL_ScaleModeNearest);
            const int k = whole_scale(canvas_w_, canvas_h_, t);
            if (exact || k <= 1) {
                // A whole-number fit needs no smoothing; below 2 the
                // smoothing stage alone is the sharpest there is.
                if (!exact) SDL_SetTextureScaleMode(canvas_, SDL_ScaleModeLinear);
                break;
            }
            // The canvas is first enlarged k times with nearest sampling into sharp_, which is
            // then scaled linearly onto the target, so only the last step smooths.
            const int sw = canvas_w_ * k, sh = canvas_h_ * k;
            if (!sharp_ || sharp_w_ != sw || sharp_h_ != sh) {
                if (sharp_) SDL_DestroyTexture(sharp_);
                sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_TARGET, sw, sh);
                sharp_w_ = sharp_ ? sw : 0;
                sharp_h_ = sharp_ ? sh : 0;
            }
            // Without sharp_ the canvas is drawn with nearest sampling.
            if (!sharp_) break;
            SDL_SetRenderTarget(renderer_, sharp_);
            SDL_RenderCopy(renderer_, canvas_, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
            source = sharp_;
            break;
        }
    }
    SDL_RenderCopy(renderer_, source, nullptr, &dst);
    SDL_RenderPresent(renderer_);
}

void SdlPlatform::present(const uint32_t* pixels, int width, int height, int pitch, Rect dirty) {
    // pitch is counted in pixels and must be at least width; SDL receives it as pitch * 4 bytes.
    if (!renderer_ || !pixels || width <= 0 || height <= 0 || pitch < width) return;
    const bool fresh = ensure_texture(width, height);
    const bool resized = presented_w_ != width || presented_h_ != height;
    // A software picture makes presented_ the image to return, so the GPU flags are cleared.
    picture_on_gpu_ = false;
    read_back_due_ = false;
    Rect r = dirty;
    // A new texture or a new size takes the whole picture; otherwise only dirty, clipped to the
    // picture.
    if (fresh || resized) r = Rect{0, 0, width, height};
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.w, width), y1 = std::min(r.y + r.h, height);
    if (resized) {
        // A new size refills presented_ with zeros before rows are copied in.
        presented_.assign(size_t(width) * size_t(height), 0);
        presented_w_ = width;
        presented_h_ = height;
    }
    if (x1 > x0 && y1 > y0) {
        for (int y = y0; y < y1; ++y) {
            // presented_ is packed at width pixels a row, while the source rows are pitch pixels
            // apart.
            std::memcpy(&presented_[size_t(y) * size_t(width) + size_t(x0)],
                        pixels + size_t(y) * size_t(pitch) + size_t(x0),
                        size_t(x1 - x0) * sizeof(uint32_t));
        }
        if (texture_) {
            const SDL_Rect sr{x0, y0, x1 - x0, y1 - y0};
            SDL_UpdateTexture(texture_, &sr, pixels + size_t(y0) * size_t(pitch) + size_t(x0),
                              pitch * 4);
        }
    }
    // The canvas is rebuilt whole each time; the texture keeps its earlier pixels outside the
    // dirty rect.
    begin_canvas();
    if (texture_) {
        const SDL_Rect dst{layout_.offset_x, layout_.offset_y, width, height};
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    }
    show_canvas();
}

void SdlPlatform::read_back_picture() {
    read_back_due_ = false;
    if (!renderer_ || !canvas_) return;
    // The picture rect is clamped to the canvas. Example: canvas 800 wide, picture 640, offset 80
    // gives w 640; offset 300 gives w 500.
    const int x0 = std::clamp(layout_.offset_x, 0, canvas_w_);
    const int y0 = std::clamp(layout_.offset_y, 0, canvas_h_);
    const int w = std::min(layout_.picture_width, canvas_w_ - x0);
    const int h = std::min(layout_.picture_height, canvas_h_ - y0);
    if (w <= 0 || h <= 0) return;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    const SDL_Rect r{x0, y0, w, h};
    SDL_SetRenderTarget(renderer_, canvas_);
    // Pixels are read from the current target, so the canvas is made the target for the read.
    const bool ok =
        SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4) == 0;
    SDL_SetRenderTarget(renderer_, nullptr);
    // On failure presented_ keeps its earlier image, and the read-back is not tried again until
    // the next GPU frame marks it due.
    if (!ok) return;
    // The window shows the picture opaque whatever the alpha bytes hold.
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    presented_ = std::move(pixels);
    presented_w_ = w;
    presented_h_ = h;
}

const std::vector<uint32_t>& SdlPlatform::presented_image(int& width, int& height) {
    // The GPU picture is read back lazily, at most once for each frame shown.
    if (picture_on_gpu_ && read_back_due_) read_back_picture();
    width = presented_w_;
    height = presented_h_;
    return presented_;
}

// --- cursor -------------------------------------------------------------------------

void SdlPlatform::show_cursor(bool visible) {
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlPlatform::set_cursor(CursorShape shape, const CursorImage* image) {
    if (shape == CursorShape::custom) {
        // A missing image, an empty one, one over 256 on a side, or one with fewer pixels than
        // width times height is ignored.
        if (!image || image->width <= 0 || image->height <= 0 || image->width > 256 ||
            image->height > 256 ||
            image->pixels.size() < size_t(image->width) * size_t(image->height))
            return;
        // The surface wraps the image's own pixels; it is freed as soon as the cursor is made.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(image->pixels.data()), image->width, image->height, 32,
            image->width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) return;
        SDL_Cursor* cursor =
            SDL_CreateColorCursor(surface, std::clamp(image->hot_x, 0, image->width - 1),
                                  std::clamp(image->hot_y, 0, image->height - 1));
        SDL_FreeSurface(surface);
        if (!cursor) return;
        // The new cursor is set before the old one is freed, so the current cursor is never a
        // freed one.
        SDL_SetCursor(cursor);
        if (custom_cursor_) SDL_FreeCursor(custom_cursor_);
        custom_cursor_ = cursor;
        return;
    }
    SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
    if (shape == CursorShape::wait) id = SDL_SYSTEM_CURSOR_WAIT;
    if (shape == CursorShape::hand) id = SDL_SYSTEM_CURSOR_HAND;
    // System cursors are made once for each id, kept, and freed in the destructor.
    SDL_Cursor*& cursor = system_cursors_[int(id)];
    if (!cursor) cursor = SDL_CreateSystemCursor(id);
    if (cursor) SDL_SetCursor(cursor);
}

// Window coordinates are in points; the renderer's output may have more
// pixels than that on a high-density display.
void SdlPlatform::window_from_game(int gx, int gy, int& wx, int& wy) {
    // Without a renderer and window the coordinates pass through unchanged.
    wx = gx;
    wy = gy;
    if (!renderer_ || !window_) return;
    int ox = 0, oy = 0, ww = 1, wh = 1, ow = 1, oh = 1;
    game_to_output(fit_, gx, gy, ox, oy);
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    // Output pixels become window points in 64-bit arithmetic. Example: output 2560 wide, window
    // 1280, output x 1000 gives window x 500.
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
    // The reverse of window_from_game: points are scaled up to output pixels, then fit_ maps them
    // to the game.
    const int ox = ww > 0 ? int(static_cast<long long>(wx) * ow / ww) : wx;
    const int oy = wh > 0 ? int(static_cast<long long>(wy) * oh / wh) : wy;
    output_to_game(fit_, ox, oy, gx, gy);
}

void SdlPlatform::warp_mouse(int x, int y) {
    if (!window_) return;
    int wx = 0, wy = 0;
    // x and y are game coordinates.
    window_from_game(x, y, wx, wy);
    SDL_WarpMouseInWindow(window_, wx, wy);
}

// --- input state ---------------------------------------------------------------------

bool SdlPlatform::key_pressed(int vk) {
    if (vk <= 0 || vk > 255) return false;
    // The mouse-button virtual keys read SDL's button mask rather than the keyboard.
    if (vk == kVkLButton || vk == kVkRButton || vk == kVkMButton || vk == kVkXButton1 ||
        vk == kVkXButton2) {
        const Uint32 mask = SDL_GetMouseState(nullptr, nullptr);
        const int button = vk == kVkLButton    ? SDL_BUTTON_LEFT
                           : vk == kVkRButton  ? SDL_BUTTON_RIGHT
                           : vk == kVkMButton  ? SDL_BUTTON_MIDDLE
                           : vk == kVkXButton1 ? SDL_BUTTON_X1
                                               : SDL_BUTTON_X2;
        return (mask & SDL_BUTTON(button)) != 0;
    }
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    // Any scancode mapped to this virtual key being down counts; scancodes past SDL's count are
    // skipped.
    for (SDL_Scancode sc : vk_scancodes_[vk]) {
        if (int(sc) < count && state[sc]) return true;
    }
    return false;
}

MouseState SdlPlatform::mouse_state() {
    MouseState m;
    int wx = 0, wy = 0;
    const Uint32 mask = SDL_GetMouseState(&wx, &wy);
    game_from_window(wx, wy, m.x, m.y);
    m.left = (mask & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0;
    m.right = (mask & SDL_BUTTON(SDL_BUTTON_RIGHT)) != 0;
    // Only the mouse itself counts here; no pad input is added.
    m.middle = (mask & SDL_BUTTON(SDL_BUTTON_MIDDLE)) != 0;
    return m;
}

int SdlPlatform::joystick_count() {
    return std::max(0, SDL_NumJoysticks());
}

bool SdlPlatform::joystick_state(int index, JoystickState& state) {
    if (index < 0 || index >= joystick_count()) return false;
    // Joysticks are opened lazily by index and kept until a device is added or removed.
    SDL_Joystick*& joy = joysticks_[index];
    if (!joy) joy = SDL_JoystickOpen(index);
    if (!joy || !SDL_JoystickGetAttached(joy)) return false;
    SDL_JoystickUpdate();
    // SDL's -32768..32767 shifted onto 0..65535 with the centre at 32768.
    state.axis_x = SDL_JoystickNumAxes(joy) > 0 ? SDL_JoystickGetAxis(joy, 0) + 32768 : 32768;
    state.axis_y = SDL_JoystickNumAxes(joy) > 1 ? SDL_JoystickGetAxis(joy, 1) + 32768 : 32768;
    state.buttons = 0;
    // Buttons past the 32nd do not fit the mask and are skipped.
    const int buttons = std::min(SDL_JoystickNumButtons(joy), 32);
    for (int b = 0; b < buttons; ++b) {
        if (SDL_JoystickGetButton(joy, b)) state.buttons |= 1u << b;
    }
    return true;
}

void SdlPlatform::set_text_input_rect(Rect rect) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    window_from_game(rect.x, rect.y, x0, y0);
    window_from_game(rect.x + rect.w, rect.y + rect.h, x1, y1);
    // At least 1 on each side, so an empty rect still gives SDL a rectangle.
    SDL_Rect r{x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)};
    SDL_SetTextInputRect(&r);
}

// --- audio ------------------------------------------------------------------------------

void SdlPlatform::audio_trampoline(void* self, Uint8* stream, int len) {
    // Runs on SDL's audio thread. len is in bytes, four to a stereo 16-bit frame: 4096 bytes is
    // 1024 frames. With no callback the buffer is silence.
    auto* p = static_cast<SdlPlatform*>(self);
    const int frames = len / 4;
    if (p->audio_)
        p->audio_(reinterpret_cast<int16_t*>(stream), frames);
    else
        std::memset(stream, 0, size_t(len));
}

bool SdlPlatform::open_audio(int rate, AudioCallback callback) {
    // Opening again closes the earlier device first. Each successful open pairs with one
    // SDL_QuitSubSystem in close_audio.
    close_audio();
    if (rate <= 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    audio_ = std::move(callback);
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlPlatform::audio_trampoline;
    want.userdata = this;
    // No allowed changes: SDL converts to the device's own format itself.
    audio_device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // On failure the callback is dropped and the audio subsystem started above is stopped again.
    if (audio_device_ == 0) {
        audio_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // Devices open paused; this starts the callbacks.
    SDL_PauseAudioDevice(audio_device_, 0);
    return true;
}

void SdlPlatform::close_audio() {
    if (audio_device_ == 0) return;
    SDL_CloseAudioDevice(audio_device_);
    audio_device_ = 0;
    // The callback is cleared only after the device is closed.
    audio_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlPlatform::lock_audio() {
    // Holds the audio callback off while the caller changes state it shares; with no device open
    // both calls do nothing.
    if (audio_device_) SDL_LockAudioDevice(audio_device_);
}

void SdlPlatform::unlock_audio() {
    if (audio_device_) SDL_UnlockAudioDevice(audio_device_);
}

// --- fonts and folders --------------------------------------------------------------------

std::optional<FontFace> SdlPlatform::font_for_character(uint32_t ch) {
    return find_font_for_character(ch);
}

void SdlPlatform::set_clipboard_text(std::string_view utf8) {
    // Copied into a string to get a terminated C string.
    SDL_SetClipboardText(std::string(utf8).c_str());
}

std::string SdlPlatform::clipboard_text() {
    // SDL's buffer is freed with SDL_free; a null result reads as empty.
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

std::vector<FontFace> SdlPlatform::list_fonts() {
    // The system fonts are listed once and cached.
    if (!fonts_listed_) {
        fonts_ = list_system_fonts();
        fonts_listed_ = true;
    }
    return fonts_;
}

std::filesystem::path SdlPlatform::config_dir() {
    return xdg_config_dir();
}

std::filesystem::path SdlPlatform::user_data_root() {
    return xdg_user_data_root();
}

std::filesystem::path SdlPlatform::user_folder(std::string_view save_folder_utf8) {
    // A user_dir option takes the place of every save folder.
    if (!options_.user_dir.empty()) return options_.user_dir;
    return Platform::user_folder(save_folder_utf8);
}

bool SdlPlatform::shell_open(std::string_view target_utf8) {
    // Web and mail addresses and existing files only; the engine decides
    // which files may be opened. A leading '-' would read as an option of
    // the opener. The opener is started directly, without a shell.
    const std::string target(target_utf8);
    // rfind at position 0 tests only for a prefix.
    const bool url = target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0 ||
                     target.rfind("mailto:", 0) == 0;
    std::error_code ec;
    // Files must be absolute paths that exist; the error code keeps a failed check from throwing.
    const bool file = !target.empty() && target[0] == '/' && std::filesystem::exists(target, ec);
    if (!url && !file) {
        std::fprintf(stderr, "tarv: refused to open \"%s\"\n", target.c_str());
        return false;
    }
    char opener[] = "xdg-open";
    // argv needs writable, terminated strings, so the target is copied.
    std::vector<char> arg(target.begin(), target.end());
    arg.push_back('\0');
    char* argv[] = {opener, arg.data(), nullptr};
    pid_t pid = 0;
    // The opener is found on PATH and started without a shell; its pid is kept for reaping.
    if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) return false;
    openers_.push_back(pid);
    return true;
}

void SdlPlatform::reap_openers() {
    // The opener hands the target to the desktop and ends; one still at work
    // is looked at again on the next pass (or, at the end, left to the
    // system).
    std::erase_if(openers_, [](pid_t pid) {
        int status = 0;
        // waitpid returns 0 while the child runs, which keeps it listed; an ended child or an
        // error removes it.
        return waitpid(pid, &status, WNOHANG) != 0;
    });
}

}  // namespace tarv
