#include "platforms/web/web_platform.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>

#include "common/trace.h"
#include "platform/folders.h"
#include "platforms/fonts.h"

// The page's side (web_library.js); texts are UTF-8, pointers into the
// module's memory.
extern "C" {
void tarv_web_open_canvas(int width, int height);
void tarv_web_close_canvas();
void tarv_web_set_title(const char* utf8);
void tarv_web_screen_size(int* size);
void tarv_web_output_size(int* size);
int tarv_web_set_fullscreen(int on);
void tarv_web_draw(const uint32_t* rgba, const int* geometry);
int tarv_web_next_event(int* fields, char* text, int text_capacity);
void tarv_web_box_open(int icon, int buttons, const char* title, const char* text);
int tarv_web_box_answer();
void tarv_web_settings_open(const char* json);
int tarv_web_settings_answer(int* fields);
void tarv_web_settings_close();
void tarv_web_set_cursor(int shape, const uint32_t* pixels, int width, int height, int hot_x,
                         int hot_y);
void tarv_web_text_input(int on);
int tarv_web_audio_open(int rate);
int tarv_web_audio_ahead();
void tarv_web_audio_push(const int16_t* frames, int count);
void tarv_web_audio_close();
int tarv_web_open_url(const char* utf8);
// Returns to the browser for `ms` milliseconds (the engine's stack waits:
// suspended by the browser's promise integration, or saved by Asyncify).
void tarv_web_sleep(int ms);
}

namespace tarv {

namespace {

// The event types in the order web_library.js numbers them.
constexpr PlatformEvent::Type kEventTypes[] = {
    PlatformEvent::Type::close_request, PlatformEvent::Type::focus_gained,
    PlatformEvent::Type::focus_lost,    PlatformEvent::Type::key_down,
    PlatformEvent::Type::key_up,        PlatformEvent::Type::text,
    PlatformEvent::Type::mouse_move,    PlatformEvent::Type::mouse_down,
    PlatformEvent::Type::mouse_up,      PlatformEvent::Type::wheel,
    PlatformEvent::Type::hwheel,        PlatformEvent::Type::expose,
};
constexpr int kEventMove = 6;  // mouse_move .. mouse_up carry output pixels
constexpr int kEventUp = 8;

constexpr int kShift = 16, kControl = 17, kMenu = 18;
constexpr int kLShift = 160, kRShift = 161, kLControl = 162, kRControl = 163, kLMenu = 164,
              kRMenu = 165;

// How far ahead of what it plays the worklet is kept, and the slice of a
// long sleep after which the audio is fed again.
constexpr int kAudioAheadMs = 120;
constexpr int kSleepSliceMs = 20;

}  // namespace

WebPlatform::WebPlatform(const PlatformOptions& options) : options_(options) {}

bool WebPlatform::create_window(const WindowSpec& spec) {
    window_ = true;
    layout_ = ScreenLayout{};
    layout_.picture_width = layout_.canvas_width = spec.width;
    layout_.picture_height = layout_.canvas_height = spec.height;
    layout_.window = Rect{0, 0, spec.width, spec.height};
    tarv_web_open_canvas(spec.width, spec.height);
    set_title(spec.title_utf8);
    return true;
}

void WebPlatform::destroy_window() {
    window_ = false;
    tarv_web_close_canvas();
}

void WebPlatform::set_title(std::string_view utf8) {
    tarv_web_set_title(std::string(utf8).c_str());
}

// The page can show any size; the modes a desktop commonly offers stand for
// the display's, with the screen's own size among them.
std::vector<DisplayMode> WebPlatform::display_modes() {
    std::vector<DisplayMode> modes = options_.display_modes;
    const DesktopInfo d = desktop();
    const DisplayMode own{d.width, d.height, 32};
    if (std::find(modes.begin(), modes.end(), own) == modes.end()) modes.push_back(own);
    return modes;
}

DesktopInfo WebPlatform::desktop() {
    int size[2] = {640, 480};
    tarv_web_screen_size(size);
    DesktopInfo d;
    d.width = std::max(size[0], 1);
    d.height = std::max(size[1], 1);
    d.usable = Rect{0, 0, d.width, d.height};
    d.virtual_screen = d.usable;
    return d;
}

bool WebPlatform::set_layout(const ScreenLayout& layout) {
    if (layout.fullscreen != layout_.fullscreen && !tarv_web_set_fullscreen(layout.fullscreen)) {
        layout_.fullscreen = false;
        return !layout.fullscreen;
    }
    layout_ = layout;
    draw({});
    return true;
}

ViewFit WebPlatform::current_fit() {
    int out[2] = {1, 1};
    tarv_web_output_size(out);
    ViewFit fit;
    fit.canvas_width = std::max(1, layout_.canvas_width);
    fit.canvas_height = std::max(1, layout_.canvas_height);
    fit.offset_x = layout_.offset_x;
    fit.offset_y = layout_.offset_y;
    fit.target =
        fit_canvas(fit.canvas_width, fit.canvas_height, out[0], out[1], options_.integer_scale);
    return fit;
}

bool WebPlatform::poll_event(PlatformEvent& event) {
    int f[8] = {};
    char text[64] = {};
    const int got = tarv_web_next_event(f, text, int(sizeof text));
    if (!got || f[0] < 0 || f[0] >= int(std::size(kEventTypes))) return false;
    event = PlatformEvent{};
    event.type = kEventTypes[f[0]];
    event.vk = f[1];
    event.repeat = f[2] != 0;
    event.delta = f[6];
    event.button = f[5] == 1 ? MouseButton::right : f[5] == 2 ? MouseButton::middle
                                                               : MouseButton::left;
    if (f[0] >= kEventMove && f[0] <= kEventUp) {
        output_to_game(current_fit(), f[3], f[4], event.x, event.y);
    }
    event.utf8 = text;
    if (event.type == PlatformEvent::Type::expose) draw({});
    apply_to_state(event);
    return true;
}

void WebPlatform::apply_to_state(PlatformEvent& event) {
    using T = PlatformEvent::Type;
    switch (event.type) {
        case T::key_down:
        case T::key_up: {
            if (event.vk <= 0 || event.vk > 255) break;
            const bool down = event.type == T::key_down;
            keys_[event.vk] = down;
            keys_[kShift] = keys_[kLShift] || keys_[kRShift];
            keys_[kControl] = keys_[kLControl] || keys_[kRControl];
            keys_[kMenu] = keys_[kLMenu] || keys_[kRMenu];
            event.alt = keys_[kMenu];
            break;
        }
        case T::mouse_move:
            mouse_.x = event.x;
            mouse_.y = event.y;
            break;
        case T::mouse_down:
        case T::mouse_up: {
            const bool down = event.type == T::mouse_down;
            if (event.button == MouseButton::left) mouse_.left = down;
            if (event.button == MouseButton::right) mouse_.right = down;
            if (event.button == MouseButton::middle) mouse_.middle = down;
            mouse_.x = event.x;
            mouse_.y = event.y;
            break;
        }
        case T::focus_lost:
            // Keys released while the page had no focus never report it.
            std::fill(std::begin(keys_), std::end(keys_), false);
            break;
        default:
            break;
    }
}

uint64_t WebPlatform::now_us() {
    static const double start = emscripten_get_now();
    return uint64_t((emscripten_get_now() - start) * 1000.0);
}

void WebPlatform::yield_to_browser(int ms) {
    feed_audio();
    tarv_web_sleep(std::max(ms, 0));
    feed_audio();
}

void WebPlatform::sleep_until_ms(uint64_t ms) {
    // Always hand the browser a turn, so that a pass that does not sleep
    // still lets it draw and deliver events.
    do {
        const uint64_t now = now_ms();
        const int left = ms > now ? int(std::min<uint64_t>(ms - now, kSleepSliceMs)) : 0;
        yield_to_browser(left);
    } while (now_ms() < ms);
}

BoxAnswer WebPlatform::message_box(BoxIcon icon, BoxButtons buttons, std::string_view title_utf8,
                                   std::string_view text_utf8) {
    tarv_web_box_open(int(icon), int(buttons), std::string(title_utf8).c_str(),
                      std::string(text_utf8).c_str());
    int answer = -1;
    while ((answer = tarv_web_box_answer()) < 0) {
        if (stop_check_ && stop_check_()) break;
        yield_to_browser(kSleepSliceMs);
    }
    if (answer < 0) {  // stopped: closed as its close box would
        const bool has_cancel =
            buttons == BoxButtons::ok_cancel || buttons == BoxButtons::yes_no_cancel;
        return has_cancel ? BoxAnswer::cancel
               : buttons == BoxButtons::yes_no ? BoxAnswer::no
                                               : BoxAnswer::ok;
    }
    return BoxAnswer(answer);
}

// The dialog as a page <dialog> with the same choices, the switch and the
// two buttons; the page gets it as JSON.
SettingsAnswer WebPlatform::settings_form(SettingsForm& form) {
    const auto list = [](const auto& items, const auto& item) {
        std::string out = "[";
        for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + item(items[i]);
        return out + "]";
    };
    const auto text = [](const std::string& utf8) { return json_quote(utf8); };
    const std::string json =
        "{\"title\":" + json_quote(form.title_utf8) + ",\"lines\":" + list(form.lines_utf8, text) +
        ",\"choices\":" + list(form.choices_utf8, text) + ",\"enabled\":" +
        list(form.enabled, [](bool on) { return std::string(on ? "true" : "false"); }) +
        ",\"choice\":" + std::to_string(form.choice) + ",\"switch\":" + json_quote(form.switch_utf8) +
        ",\"on\":" + (form.switch_on ? "true" : "false") + ",\"start\":" +
        json_quote(form.start_utf8) + ",\"quit\":" + json_quote(form.quit_utf8) + "}";
    tarv_web_settings_open(json.c_str());
    int fields[2] = {form.choice, form.switch_on};
    int answer = -1;
    while ((answer = tarv_web_settings_answer(fields)) < 0) {
        if (stop_check_ && stop_check_()) {  // stopped: closed as its close box would
            tarv_web_settings_close();
            return SettingsAnswer::quit;
        }
        yield_to_browser(kSleepSliceMs);
    }
    form.choice = fields[0];
    form.switch_on = fields[1] != 0;
    return answer == 1 ? SettingsAnswer::start : SettingsAnswer::quit;
}

namespace {

// 0xAARRGGBB as the bytes R, G, B, 255 of a canvas pixel (little-endian),
// and back.
inline uint32_t canvas_pixel(uint32_t p) {
    return 0xFF000000u | (p & 0x0000FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
}
inline uint32_t game_pixel(uint32_t c) {
    return 0xFF000000u | (c & 0x0000FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
}

}  // namespace

void WebPlatform::present(const uint32_t* pixels, int width, int height, int pitch, Rect dirty) {
    if (!pixels || width <= 0 || height <= 0 || pitch < width) return;
    if (presented_w_ != width || presented_h_ != height) {
        rgba_.assign(size_t(width) * size_t(height), 0);
        presented_w_ = width;
        presented_h_ = height;
        dirty = Rect{0, 0, width, height};
    }
    const int x0 = std::clamp(dirty.x, 0, width), y0 = std::clamp(dirty.y, 0, height);
    const int x1 = std::clamp(dirty.x + dirty.w, 0, width);
    const int y1 = std::clamp(dirty.y + dirty.h, 0, height);
    if (x1 <= x0 || y1 <= y0) return;
    for (int y = y0; y < y1; ++y) {
        const uint32_t* src = pixels + size_t(y) * size_t(pitch);
        uint32_t* out = &rgba_[size_t(y) * size_t(width)];
        for (int x = x0; x < x1; ++x) out[x] = canvas_pixel(src[x]);
    }
    draw(Rect{x0, y0, x1 - x0, y1 - y0});
}

// Draws the picture into the page: the canvas scaled as large as fits with
// its aspect kept, through the chosen filter (sharp: the largest whole
// scale with blocky pixels, then smooth scaling for the rest). Only
// `changed` of the picture is new since the last time.
void WebPlatform::draw(Rect changed) {
    if (!window_ || rgba_.empty()) return;
    if (changed.empty()) changed = Rect{0, 0, presented_w_, presented_h_};
    const ViewFit fit = current_fit();
    const int whole = whole_scale(fit.canvas_width, fit.canvas_height, fit.target);
    const int geometry[] = {presented_w_,      presented_h_, fit.canvas_width, fit.canvas_height,
                            fit.offset_x,      fit.offset_y, fit.target.x,     fit.target.y,
                            fit.target.w,      fit.target.h, int(options_.filter), whole,
                            changed.x,         changed.y,    changed.w,        changed.h};
    tarv_web_draw(rgba_.data(), geometry);
}

// Kept as canvas pixels; the game's form is made when asked (screenshots).
const std::vector<uint32_t>& WebPlatform::presented_image(int& width, int& height) {
    width = presented_w_;
    height = presented_h_;
    presented_.resize(rgba_.size());
    std::transform(rgba_.begin(), rgba_.end(), presented_.begin(), game_pixel);
    return presented_;
}

void WebPlatform::show_cursor(bool visible) {
    if (!visible) tarv_web_set_cursor(-1, nullptr, 0, 0, 0, 0);
    else tarv_web_set_cursor(0, nullptr, 0, 0, 0, 0);
}

void WebPlatform::set_cursor(CursorShape shape, const CursorImage* image) {
    if (shape == CursorShape::custom && image && !image->pixels.empty()) {
        tarv_web_set_cursor(3, image->pixels.data(), image->width, image->height, image->hot_x,
                            image->hot_y);
        return;
    }
    tarv_web_set_cursor(shape == CursorShape::wait ? 1 : shape == CursorShape::hand ? 2 : 0,
                        nullptr, 0, 0, 0, 0);
}

// A page cannot move the pointer; the engine's idea of it moves.
void WebPlatform::warp_mouse(int x, int y) {
    mouse_.x = x;
    mouse_.y = y;
}

bool WebPlatform::key_pressed(int vk) {
    if (vk == 0x01) return mouse_.left;
    if (vk == 0x02) return mouse_.right;
    if (vk == 0x04) return mouse_.middle;
    return vk > 0 && vk < 256 && keys_[vk];
}

void WebPlatform::start_text_input() {
    tarv_web_text_input(1);
}

void WebPlatform::stop_text_input() {
    tarv_web_text_input(0);
}

bool WebPlatform::open_audio(int rate, AudioCallback callback) {
    if (rate <= 0 || !tarv_web_audio_open(rate)) return false;
    audio_rate_ = rate;
    audio_ = std::move(callback);
    return true;
}

void WebPlatform::close_audio() {
    audio_ = nullptr;
    tarv_web_audio_close();
}

void WebPlatform::feed_audio() {
    if (!audio_) return;
    // Negative while the page's audio has not started (no gesture yet): the
    // mixer then waits, as a paused device would.
    const int ahead = tarv_web_audio_ahead();
    if (ahead < 0) return;
    const int wanted = audio_rate_ * kAudioAheadMs / 1000 - ahead;
    if (wanted <= 0) return;
    constexpr int kChunk = 1024;  // what a device pulls at a time
    const int frames = (wanted + kChunk - 1) / kChunk * kChunk;
    audio_buffer_.resize(size_t(frames) * 2);
    for (int done = 0; done < frames; done += kChunk) {
        audio_(audio_buffer_.data() + size_t(done) * 2, kChunk);
    }
    tarv_web_audio_push(audio_buffer_.data(), frames);
}

std::vector<FontFace> WebPlatform::list_fonts() {
    if (!fonts_listed_) {
        fonts_ = list_system_fonts();
        fonts_listed_ = true;
    }
    return fonts_;
}

std::filesystem::path WebPlatform::config_dir() {
    return xdg_config_dir();
}

std::filesystem::path WebPlatform::user_data_root() {
    return xdg_user_data_root();
}

std::filesystem::path WebPlatform::user_folder(std::string_view save_folder_utf8) {
    if (!options_.user_dir.empty()) return options_.user_dir;
    return Platform::user_folder(save_folder_utf8);
}

// Web addresses open in a new tab; files of the game have no place to open.
bool WebPlatform::shell_open(std::string_view target_utf8) {
    const std::string target(target_utf8);
    if (target.rfind("http://", 0) != 0 && target.rfind("https://", 0) != 0) return false;
    return tarv_web_open_url(target.c_str()) != 0;
}

}  // namespace tarv
