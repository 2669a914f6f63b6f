/*
 * Implements Platform on SDL2 for a desktop with a real display. init must succeed before
 * create_window. The window's renderer shows presented pictures through a streaming texture scaled
 * to a logical game size, and it also backs the GPU device. SDL events are translated into
 * PlatformEvents through a queue that poll_event drains. Joysticks, cursors and the audio device
 * are opened on demand and released in the destructor. Helper programs such as the desktop opener
 * are spawned directly and reaped on a detached thread.
 */
#include "platform/sdl/sdl_platform.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/folders.h"
#include "platform/fonts.h"
#include "platform/sdl/keymap.h"

// This is the process environment, handed unchanged to the spawned opener.
extern char** environ;

namespace tarv {

namespace {

// These are the Windows virtual-key codes for the mouse buttons; key_pressed answers them from the
// mouse state instead of the keyboard.
constexpr int kVkLButton = 0x01, kVkRButton = 0x02, kVkMButton = 0x04, kVkXButton1 = 0x05,
              kVkXButton2 = 0x06;

// Any button other than right or middle becomes left. translate filters out other buttons before
// calling this.
MouseButton button_from_sdl(Uint8 b) {
    if (b == SDL_BUTTON_RIGHT) return MouseButton::right;
    if (b == SDL_BUTTON_MIDDLE) return MouseButton::middle;
    return MouseButton::left;
}

// The reaper of a spawned helper program, so it does not stay a zombie.
void reap_later(pid_t pid) {
    // The thread only blocks in waitpid until the helper exits, then ends. Being detached, it
    // needs no join.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

}  // namespace

SdlPlatform::SdlPlatform(const PlatformOptions& options) : options_(options) {
    // Each virtual-key code is mapped once to all scancodes that can produce it, so key_pressed
    // only has to look up the table.
    for (int vk = 0; vk < 256; ++vk) vk_scancodes_[vk] = scancodes_for_vk(vk);
}

SdlPlatform::~SdlPlatform() {
    // Audio is closed first so the device thread stops calling back into this object. Then
    // joysticks, the window (with its textures and renderer) and the cursors are released before
    // SDL itself shuts down.
    close_audio();
    for (auto& [index, joy] : joysticks_) SDL_JoystickClose(joy);
    joysticks_.clear();
    destroy_window();
    for (auto& [shape, cursor] : system_cursors_) SDL_FreeCursor(cursor);
    if (custom_cursor_) SDL_FreeCursor(custom_cursor_);
    // SDL_Quit runs only after a successful init, because a failed init already quit.
    if (sdl_ready_) SDL_Quit();
}

bool SdlPlatform::init(std::string& error) {
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = SDL_GetError();
        return false;
    }
    // Without a display SDL falls back to its invisible drivers; a window
    // there would wait for a player who cannot see it. They are used only
    // when SDL_VIDEODRIVER names them.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    // The invisible drivers are allowed only when SDL_VIDEODRIVER mentions them; for example,
    // SDL_VIDEODRIVER=dummy keeps the dummy driver. Otherwise init fails and sdl_ready_ stays
    // false.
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
    // Calling this again replaces the old window and everything built on it.
    destroy_window();
    game_w_ = std::max(1, spec.width);
    game_h_ = std::max(1, spec.height);
    int scale = spec.scale;
    // When no scale is asked for, the largest whole scale that fits 90% of the desktop is chosen.
    // For a 1920x1080 desktop and a 640x480 game, 1728/640 = 2 and 972/480 = 2, so the window is
    // 1280x960. The scale is never below 1.
    if (scale <= 0) {
        SDL_DisplayMode mode;
        scale = 1;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
            scale = std::max(1, std::min(mode.w * 9 / 10 / game_w_, mode.h * 9 / 10 / game_h_));
        }
    }
    // An explicit scale gets nearest-pixel sampling and a chosen scale gets linear. The hint
    // applies to textures created afterwards.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, spec.scale > 0 ? "0" : "1");
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (spec.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(spec.title_utf8.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, game_w_ * scale, game_h_ * scale, flags);
    if (!window_) return false;
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return false;
    }
    // With a logical size set, SDL letterboxes the picture and maps between window and game
    // coordinates. An explicit scale also keeps the stretch to whole multiples.
    SDL_RenderSetLogicalSize(renderer_, game_w_, game_h_);
    if (spec.scale > 0) SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    // The GPU device borrows the renderer, so it must go before the renderer does, as
    // destroy_window ensures.
    gpu_ = std::make_unique<SdlGpuDevice>(renderer_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // An initial black frame covers whatever the new window showed at first.
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    return true;
}

void SdlPlatform::destroy_window() {
    // Teardown runs in dependency order: the GPU device's textures, the present texture, the
    // renderer, then the window. Queued events belong to the old window and are dropped.
    gpu_.reset();
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    texture_w_ = texture_h_ = 0;
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    queue_.clear();
}

void SdlPlatform::set_title(std::string_view utf8) {
    if (window_) SDL_SetWindowTitle(window_, std::string(utf8).c_str());
}

void SdlPlatform::set_fullscreen(bool on) {
    if (window_) SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SdlPlatform::set_window_opacity(float opacity) {
    if (window_) SDL_SetWindowOpacity(window_, std::clamp(opacity, 0.0f, 1.0f));
}

void SdlPlatform::raise_window() {
    if (window_) SDL_RaiseWindow(window_);
}

bool SdlPlatform::poll_event(PlatformEvent& event) {
    SDL_Event e;
    while (queue_.empty() && SDL_PollEvent(&e)) translate(e);
    if (queue_.empty()) return false;
    event = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

// Returns whether any translated event is now waiting. SDL events with no engine counterpart queue
// nothing.
bool SdlPlatform::translate(const SDL_Event& e) {
    using T = PlatformEvent::Type;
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
                case SDL_WINDOWEVENT_EXPOSED:
                // A resize also asks for a repaint, since the renderer rescales the picture into
                // the new client area.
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
            // Keys without a virtual-key code are dropped entirely.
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
            ev.x = e.motion.x;
            ev.y = e.motion.y;
            push(T::mouse_move);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Only the three buttons the engine knows make events. The extra buttons are still
            // visible through key_pressed.
            if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT &&
                e.button.button != SDL_BUTTON_MIDDLE)
                break;
            ev.button = button_from_sdl(e.button.button);
            ev.x = e.button.x;
            ev.y = e.button.y;
            push(e.type == SDL_MOUSEBUTTONDOWN ? T::mouse_down : T::mouse_up);
            break;
        case SDL_MOUSEWHEEL: {
            // Under flipped (natural) scrolling SDL reports reversed values. Negating them keeps
            // positive meaning away from the user and to the right.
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
            if (e.type == SDL_RENDER_DEVICE_RESET) {
                // The streaming texture went with the device; the next
                // present re-creates it and uploads the whole picture.
                texture_ = nullptr;
                texture_w_ = texture_h_ = 0;
            }
            // The GPU device is told whether its textures were lost or only its targets were
            // reset.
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
    // Deriving milliseconds from the microsecond clock keeps the two in step.
    return now_us() / 1000;
}

uint64_t SdlPlatform::now_us() {
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start_)
                        .count());
}

void SdlPlatform::sleep_until_ms(uint64_t ms) {
    // A bound keeps a wild wake time from freezing the window for ever; the
    // main loop calls again when it still has to wait.
    const uint64_t now = now_ms();
    // A wake time that has already passed returns at once. Otherwise the wait is capped at 1000
    // ms: asking for now+5000 sleeps one second and returns.
    if (ms <= now) return;
    const uint64_t wait = std::min<uint64_t>(ms - now, 1000);
    // The wake-up is an absolute time on the same clock, so time spent computing here does not add
    // to the wait.
    std::this_thread::sleep_until(start_ + std::chrono::milliseconds(now + wait));
}

// --- message boxes ----------------------------------------------------------------

BoxAnswer SdlPlatform::message_box(BoxIcon icon, BoxButtons buttons, std::string_view title_utf8,
                                   std::string_view text_utf8) {
    // Each button's id is its BoxAnswer value, so SDL's chosen id converts straight back to an
    // answer.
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
    // The first button answers Return and the last answers Escape. With a single OK button, both
    // fall on it.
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
    // If SDL fails or the box is closed without a button, the message is written to stderr and the
    // Escape button's answer is returned; for yes_no that is no.
    if (SDL_ShowMessageBox(&data, &chosen) != 0 || chosen < 0) {
        std::fprintf(stderr, "tarv: %s: %s\n", title.c_str(), text.c_str());
        // Closed without a button (or no box possible): the Escape button.
        return static_cast<BoxAnswer>(list.back().buttonid);
    }
    return static_cast<BoxAnswer>(chosen);
}

// --- presenting --------------------------------------------------------------------

bool SdlPlatform::ensure_texture(int width, int height) {
    // Returns true when the texture was (re)made, because its contents are then undefined. If
    // creation fails, the sizes are zeroed and the next present tries again.
    if (texture_ && texture_w_ == width && texture_h_ == height) return false;
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 width, height);
    texture_w_ = texture_ ? width : 0;
    texture_h_ = texture_ ? height : 0;
    // A picture of a new size also changes the logical size, so scaling and mouse mapping follow
    // it.
    if (width != game_w_ || height != game_h_) {
        game_w_ = width;
        game_h_ = height;
        SDL_RenderSetLogicalSize(renderer_, width, height);
    }
    return true;
}

void SdlPlatform::present(const uint32_t* pixels, int width, int height, int pitch, Rect dirty) {
    // The pitch is in pixels and must cover a whole row.
    if (!renderer_ || !pixels || width <= 0 || height <= 0 || pitch < width) return;
    const bool fresh = ensure_texture(width, height);
    const bool resized = presented_w_ != width || presented_h_ != height;
    Rect r = dirty;
    // A new texture or a new picture size needs the whole picture, whatever `dirty` says.
    if (fresh || resized) r = Rect{0, 0, width, height};
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.w, width), y1 = std::min(r.y + r.h, height);
    if (resized) {
        // The screenshot copy is packed at `width` pixels per row, unlike the caller's pitch, and
        // starts out black.
        presented_.assign(size_t(width) * size_t(height), 0);
        presented_w_ = width;
        presented_h_ = height;
    }
    if (x1 > x0 && y1 > y0) {
        // Only the clipped dirty rows are copied, first into the screenshot copy and then into the
        // texture.
        for (int y = y0; y < y1; ++y) {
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
    // Every present redraws the whole frame: a black clear for the letterbox bars, then the
    // texture stretched to the logical size.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_) SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

// Before the first present the size is 0x0 and the vector is empty.
const std::vector<uint32_t>& SdlPlatform::presented_image(int& width, int& height) {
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
        // The image must be 1 to 256 pixels on each side and hold at least width*height pixels. An
        // unusable image leaves the current cursor unchanged.
        if (!image || image->width <= 0 || image->height <= 0 || image->width > 256 ||
            image->height > 256 ||
            image->pixels.size() < size_t(image->width) * size_t(image->height))
            return;
        // The surface only wraps the caller's pixels and is freed once SDL has built the cursor
        // from it.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(image->pixels.data()), image->width, image->height, 32,
            image->width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) return;
        SDL_Cursor* cursor =
            SDL_CreateColorCursor(surface, std::clamp(image->hot_x, 0, image->width - 1),
                                  std::clamp(image->hot_y, 0, image->height - 1));
        SDL_FreeSurface(surface);
        if (!cursor) return;
        SDL_SetCursor(cursor);
        // The old custom cursor is freed only after the new one is active, so the cursor in use is
        // never freed.
        if (custom_cursor_) SDL_FreeCursor(custom_cursor_);
        custom_cursor_ = cursor;
        return;
    }
    SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
    if (shape == CursorShape::wait) id = SDL_SYSTEM_CURSOR_WAIT;
    if (shape == CursorShape::hand) id = SDL_SYSTEM_CURSOR_HAND;
    // System cursors are created once per shape, cached, and freed in the destructor.
    SDL_Cursor*& cursor = system_cursors_[int(id)];
    if (!cursor) cursor = SDL_CreateSystemCursor(id);
    if (cursor) SDL_SetCursor(cursor);
}

void SdlPlatform::window_from_game(int gx, int gy, int& wx, int& wy) {
    wx = gx;
    wy = gy;
    // Without a renderer, game and window coordinates are taken as equal.
    if (!renderer_) return;
    int lx = 0, ly = 0;
    SDL_RenderLogicalToWindow(renderer_, float(gx), float(gy), &lx, &ly);
    wx = lx;
    wy = ly;
}

void SdlPlatform::warp_mouse(int x, int y) {
    if (!window_) return;
    int wx = 0, wy = 0;
    window_from_game(x, y, wx, wy);
    SDL_WarpMouseInWindow(window_, wx, wy);
}

// --- input state ---------------------------------------------------------------------

bool SdlPlatform::key_pressed(int vk) {
    // Codes outside 1..255 are never pressed.
    if (vk <= 0 || vk > 255) return false;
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
    for (SDL_Scancode sc : vk_scancodes_[vk]) {
        // A key counts as pressed when any of its scancodes is down. The bound check guards
        // against scancodes beyond SDL's state array.
        if (int(sc) < count && state[sc]) return true;
    }
    return false;
}

MouseState SdlPlatform::mouse_state() {
    MouseState m;
    int wx = 0, wy = 0;
    const Uint32 mask = SDL_GetMouseState(&wx, &wy);
    float lx = float(wx), ly = float(wy);
    // Window coordinates are converted back to game coordinates through the logical size, then
    // truncated to whole pixels.
    if (renderer_) SDL_RenderWindowToLogical(renderer_, wx, wy, &lx, &ly);
    m.x = int(lx);
    m.y = int(ly);
    m.left = (mask & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0;
    m.right = (mask & SDL_BUTTON(SDL_BUTTON_RIGHT)) != 0;
    m.middle = (mask & SDL_BUTTON(SDL_BUTTON_MIDDLE)) != 0;
    return m;
}

int SdlPlatform::joystick_count() {
    return std::max(0, SDL_NumJoysticks());
}

bool SdlPlatform::joystick_state(int index, JoystickState& state) {
    if (index < 0 || index >= joystick_count()) return false;
    // Looking up the index creates an empty slot, and the pad is opened on first use.
    SDL_Joystick*& joy = joysticks_[index];
    if (!joy) joy = SDL_JoystickOpen(index);
    if (!joy || !SDL_JoystickGetAttached(joy)) return false;
    // The pad state is refreshed here, so the answer does not depend on how recently events were
    // polled.
    SDL_JoystickUpdate();
    // SDL's -32768..32767 shifted onto 0..65535 with the centre at 32768.
    state.axis_x = SDL_JoystickNumAxes(joy) > 0 ? SDL_JoystickGetAxis(joy, 0) + 32768 : 32768;
    state.axis_y = SDL_JoystickNumAxes(joy) > 1 ? SDL_JoystickGetAxis(joy, 1) + 32768 : 32768;
    state.buttons = 0;
    // Buttons past the 32nd do not fit the bit mask and are ignored.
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
    // The rectangle is kept at least 1x1 so the input method always gets a place.
    SDL_Rect r{x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)};
    SDL_SetTextInputRect(&r);
}

// --- audio ------------------------------------------------------------------------------

void SdlPlatform::audio_trampoline(void* self, Uint8* stream, int len) {
    auto* p = static_cast<SdlPlatform*>(self);
    // `len` is in bytes, and a stereo 16-bit frame is 4 bytes: 4096 bytes make 1024 frames.
    const int frames = len / 4;
    if (p->audio_)
        p->audio_(reinterpret_cast<int16_t*>(stream), frames);
    else
        std::memset(stream, 0, size_t(len));
}

bool SdlPlatform::open_audio(int rate, AudioCallback callback) {
    close_audio();
    // The audio subsystem is started on every open and stopped on every close or failed open, so
    // the two stay balanced.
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
    // With no device open, nothing is closed and the subsystem is not stopped again.
    if (audio_device_ == 0) return;
    SDL_CloseAudioDevice(audio_device_);
    audio_device_ = 0;
    audio_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlPlatform::lock_audio() {
    if (audio_device_) SDL_LockAudioDevice(audio_device_);
}

void SdlPlatform::unlock_audio() {
    if (audio_device_) SDL_UnlockAudioDevice(audio_device_);
}

// --- fonts and folders --------------------------------------------------------------------

std::vector<FontFace> SdlPlatform::list_fonts() {
    // The system fonts are scanned once, and later calls return copies of that list.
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
    // A --user-dir folder is the game's user folder itself, whatever the save folder name.
    if (!options_.user_dir.empty()) return options_.user_dir;
    return Platform::user_folder(save_folder_utf8);
}

bool SdlPlatform::shell_open(std::string_view target_utf8) {
    // Web and mail addresses and existing files only; the engine decides
    // which files may be opened. A leading '-' would read as an option of
    // the opener. The opener is started directly, without a shell.
    const std::string target(target_utf8);
    // rfind at position 0 tests for a prefix.
    const bool url = target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0 ||
                     target.rfind("mailto:", 0) == 0;
    std::error_code ec;
    // Only an absolute path that exists is accepted, which also rules out a leading '-'. The
    // error-code overload reports failures as false instead of throwing.
    const bool file = !target.empty() && target[0] == '/' && std::filesystem::exists(target, ec);
    if (!url && !file) {
        std::fprintf(stderr, "tarv: refused to open \"%s\"\n", target.c_str());
        return false;
    }
    // argv needs writable strings, so the opener name and the target are copied into char arrays.
    char opener[] = "xdg-open";
    std::vector<char> arg(target.begin(), target.end());
    arg.push_back('\0');
    char* argv[] = {opener, arg.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH for the opener. If it cannot be started, false is returned and
    // nothing is left to reap.
    if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) return false;
    reap_later(pid);
    return true;
}

}  // namespace tarv
