/*
 * Implements the platform with no devices: a microsecond counter stands in for time and moves only
 * in sleep_until_ms, scripted input waits in a time-sorted queue that poll_event releases once the
 * counter reaches each event, and delivered events update the key and mouse state that key_pressed
 * and mouse_state report. Events raised by the platform itself, such as the focus gain from
 * create_window, sit in a separate queue drained first. Message boxes return at once, frames are
 * copied for inspection, and audio is pulled from the stored callback under the audio mutex only
 * when asked.
 */
#include "platforms/headless/headless_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/folders.h"
#include "platforms/fonts.h"

namespace tarv {

namespace {

// Windows virtual-key codes of the left/right modifier keys and the generic
// code that reports either of them.
constexpr int kShift = 16, kControl = 17, kMenu = 18;
// apply_to_state folds each side code into the generic code above.
constexpr int kLShift = 160, kRShift = 161, kLControl = 162, kRControl = 163, kLMenu = 164,
              kRMenu = 165;

// The answer a box gets: the chosen answer when the box has that button,
// else its counterpart (ok/yes, cancel/no), else the default button.
BoxAnswer answer_for(BoxButtons buttons, std::optional<BoxAnswer> wanted) {
    const bool has_ok = buttons == BoxButtons::ok || buttons == BoxButtons::ok_cancel;
    const bool has_cancel =
        buttons == BoxButtons::ok_cancel || buttons == BoxButtons::yes_no_cancel;
    const bool has_yes_no = buttons == BoxButtons::yes_no || buttons == BoxButtons::yes_no_cancel;
    // The default button is ok when the box has one, otherwise yes.
    const BoxAnswer fallback = has_ok ? BoxAnswer::ok : BoxAnswer::yes;
    if (!wanted) return fallback;
    switch (*wanted) {
        case BoxAnswer::ok:
        case BoxAnswer::yes:
            return fallback;
        // With no cancel button the counterpart is tried: yes_no asked for cancel gives no, and ok
        // asked for no has neither, so it gives ok.
        case BoxAnswer::cancel:
            if (has_cancel) return BoxAnswer::cancel;
            return has_yes_no ? BoxAnswer::no : fallback;
        case BoxAnswer::no:
            if (has_yes_no) return BoxAnswer::no;
            return has_cancel ? BoxAnswer::cancel : fallback;
    }
    // Reached only for a value outside the four handled answers.
    return fallback;
}

}  // namespace

HeadlessPlatform::HeadlessPlatform(const PlatformOptions& options) : options_(options) {}

bool HeadlessPlatform::load_input(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read the input file " + file.string();
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<ScriptedInput> events;
    if (!parse_input_script(text.str(), events, error)) {
        error = file.string() + ", " + error;
        return false;
    }
    // Events from several files or calls are merged into one queue by time.
    add_input(std::move(events));
    return true;
}

void HeadlessPlatform::add_input(std::vector<ScriptedInput> events) {
    input_.insert(input_.end(), std::make_move_iterator(events.begin()),
                  std::make_move_iterator(events.end()));
    // stable_sort keeps events with equal times in the order they were given, with those already
    // queued ahead of new ones.
    std::stable_sort(
        input_.begin(), input_.end(),
        [](const ScriptedInput& a, const ScriptedInput& b) { return a.time_ms < b.time_ms; });
}

// Queues a key_up for each code from 1 to 255 reported as down, stamped at the current time so the
// next poll_event delivers them; false when nothing was held.
bool HeadlessPlatform::release_held_keys() {
    std::vector<ScriptedInput> releases;
    for (int code = 1; code < 256; ++code) {
        if (!key_pressed(code)) continue;
        ScriptedInput up;
        up.time_ms = now_ms();
        up.event.type = PlatformEvent::Type::key_up;
        up.event.vk = code;
        releases.push_back(std::move(up));
    }
    if (releases.empty()) return false;
    add_input(std::move(releases));
    return true;
}

bool HeadlessPlatform::create_window(const WindowSpec& spec) {
    window_ = true;
    title_ = spec.title_utf8;
    // A scale of zero or less becomes 1, and the window is the picture size times that scale.
    window_scale_ = spec.scale > 0 ? spec.scale : 1;
    // Reset first so fields from an earlier window's layout do not survive.
    layout_ = ScreenLayout{};
    layout_.picture_width = layout_.canvas_width = spec.width;
    layout_.picture_height = spec.height;
    layout_.canvas_height = spec.height;
    layout_.window = Rect{0, 0, spec.width * window_scale_, spec.height * window_scale_};
    // The headless window is always the active window.
    PlatformEvent focus;
    focus.type = PlatformEvent::Type::focus_gained;
    pending_.push_back(focus);
    return true;
}

void HeadlessPlatform::destroy_window() {
    window_ = false;
    // Drops platform events not yet polled, such as the focus gain; scripted input stays queued.
    pending_.clear();
}

DesktopInfo HeadlessPlatform::desktop() {
    DesktopInfo d;
    // Starting below zero means even a first 0x0 mode is taken; among equal areas the first mode
    // wins, and with no modes the DesktopInfo defaults remain.
    long long best = -1;
    for (const DisplayMode& m : options_.display_modes) {
        if ((long long)m.width * m.height > best) {
            best = (long long)m.width * m.height;
            d.width = m.width;
            d.height = m.height;
            d.depth = m.bits;
        }
    }
    d.usable = Rect{0, 0, d.width, d.height};
    d.virtual_screen = d.usable;
    d.window_scale = window_scale_;
    return d;
}

bool HeadlessPlatform::set_layout(const ScreenLayout& layout) {
    // Counted on every call, refused ones included.
    ++layouts_set_;
    if (layout.fullscreen && refuse_fullscreen_) {
        // A refused full-screen layout keeps the previous layout, only marked windowed.
        layout_.fullscreen = false;
        return false;
    }
    layout_ = layout;
    return true;
}

bool HeadlessPlatform::poll_event(PlatformEvent& event) {
    if (!pending_.empty()) {
        event = std::move(pending_.front());
        pending_.pop_front();
        return true;
    }
    // The queue is sorted by time, so a front event not yet due means none is.
    if (input_.empty() || input_.front().time_ms > now_ms()) return false;
    event = std::move(input_.front().event);
    input_.pop_front();
    // Applying after the move lets apply_to_state set the alt flag and click position on the event
    // the caller receives.
    apply_to_state(event);
    return true;
}

void HeadlessPlatform::apply_to_state(PlatformEvent& event) {
    using T = PlatformEvent::Type;
    switch (event.type) {
        case T::key_down:
        case T::key_up: {
            // Codes outside 0 to 255 change no state and keep the alt flag they came with.
            if (event.vk < 0 || event.vk > 255) break;
            keys_[event.vk] = event.type == T::key_down;
            // A side modifier going down sets its generic code; the OR keeps a generic code that
            // was already down.
            keys_[kShift] = keys_[kShift] || keys_[kLShift] || keys_[kRShift];
            keys_[kControl] = keys_[kControl] || keys_[kLControl] || keys_[kRControl];
            keys_[kMenu] = keys_[kMenu] || keys_[kLMenu] || keys_[kRMenu];
            // On a side release the generic code is recomputed from both sides, so releasing left
            // shift while right shift is held keeps shift down; a release of the generic code
            // alone stays set through the lines above while either side is held.
            if (event.type == T::key_up) {
                if (event.vk == kLShift || event.vk == kRShift)
                    keys_[kShift] = keys_[kLShift] || keys_[kRShift];
                if (event.vk == kLControl || event.vk == kRControl)
                    keys_[kControl] = keys_[kLControl] || keys_[kRControl];
                if (event.vk == kLMenu || event.vk == kRMenu)
                    keys_[kMenu] = keys_[kLMenu] || keys_[kRMenu];
            }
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
            // Button events take the last position from mouse_move or warp_mouse, not their own
            // coordinates.
            event.x = mouse_.x;
            event.y = mouse_.y;
            break;
        }
        default:
            break;
    }
}

void HeadlessPlatform::sleep_until_ms(uint64_t ms) {
    // Clamped so the multiplication by 1000 cannot wrap; the max keeps the clock from going back.
    if (ms > UINT64_MAX / 1000) ms = UINT64_MAX / 1000;
    clock_us_ = std::max(clock_us_, ms * 1000);
}

BoxAnswer HeadlessPlatform::message_box(BoxIcon icon, BoxButtons buttons,
                                        std::string_view title_utf8, std::string_view text_utf8) {
    const BoxAnswer answer = answer_for(buttons, options_.answer);
    boxes_.push_back(
        ShownBox{icon, buttons, std::string(title_utf8), std::string(text_utf8), answer});
    return answer;
}

void HeadlessPlatform::present(const uint32_t* pixels, int width, int height, int pitch, Rect) {
    // Empty, non-positive or too-narrow frames are ignored and the last image kept; pitch counts
    // pixels, and rows are packed to the width when copied.
    if (!pixels || width <= 0 || height <= 0 || pitch < width) return;
    presented_w_ = width;
    presented_h_ = height;
    presented_.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        std::memcpy(&presented_[size_t(y) * size_t(width)], pixels + size_t(y) * size_t(pitch),
                    size_t(width) * sizeof(uint32_t));
    }
}

const std::vector<uint32_t>& HeadlessPlatform::presented_image(int& width, int& height) {
    width = presented_w_;
    height = presented_h_;
    return presented_;
}

bool HeadlessPlatform::key_pressed(int vk) {
    // The mouse buttons have virtual-key codes of their own.
    if (vk == 0x01) return mouse_.left;
    if (vk == 0x02) return mouse_.right;
    if (vk == 0x04) return mouse_.middle;
    // Code 0 and codes outside 1 to 255 always read as released.
    return vk > 0 && vk < 256 && keys_[vk];
}

void HeadlessPlatform::warp_mouse(int x, int y) {
    mouse_.x = x;
    mouse_.y = y;
}

bool HeadlessPlatform::open_audio(int rate, AudioCallback callback) {
    // The same mutex guards render_audio, so the callback is never swapped while it runs; being
    // recursive, it lets a callback call lock_audio without deadlocking. A non-positive rate is
    // refused and the old callback kept.
    std::lock_guard lock(audio_mutex_);
    if (rate <= 0) return false;
    audio_rate_ = rate;
    audio_ = std::move(callback);
    return true;
}

void HeadlessPlatform::close_audio() {
    std::lock_guard lock(audio_mutex_);
    audio_ = nullptr;
}

void HeadlessPlatform::render_audio(int frames, std::vector<int16_t>& out) {
    if (frames <= 0) return;
    std::lock_guard lock(audio_mutex_);
    const size_t start = out.size();
    // Zeroed samples are appended first, so out grows even without a callback; the callback then
    // fills them 1024 frames at a time, so 2500 frames are pulled as 1024, 1024 and 452.
    out.resize(start + size_t(frames) * 2, 0);
    if (!audio_) return;
    constexpr int kChunk = 1024;  // the size a device would pull at a time
    for (int done = 0; done < frames; done += kChunk) {
        audio_(out.data() + start + size_t(done) * 2, std::min(kChunk, frames - done));
    }
}

void HeadlessPlatform::render_audio_to_now(std::vector<int16_t>& out) {
    // Frames due are clock time times rate, e.g. 1.5 s at 44100 Hz gives 66150; only frames since
    // the last pull are rendered, at most 2^24 per call, with the rest left for the next call.
    const uint64_t due = clock_us_ * uint64_t(audio_rate_) / 1000000;
    if (due <= audio_frames_done_) return;
    const uint64_t frames = std::min<uint64_t>(due - audio_frames_done_, 1u << 24);
    audio_frames_done_ += frames;
    render_audio(int(frames), out);
}

std::optional<FontFace> HeadlessPlatform::font_for_character(uint32_t ch) {
    return find_font_for_character(ch);
}

void HeadlessPlatform::set_clipboard_text(std::string_view utf8) {
    clipboard_ = utf8;
}

std::string HeadlessPlatform::clipboard_text() {
    return clipboard_;
}

std::vector<FontFace> HeadlessPlatform::list_fonts() {
    // The list is fetched once and cached; later calls return copies of it.
    if (!fonts_listed_) {
        fonts_ = list_system_fonts();
        fonts_listed_ = true;
    }
    return fonts_;
}

std::filesystem::path HeadlessPlatform::config_dir() {
    return xdg_config_dir();
}

std::filesystem::path HeadlessPlatform::user_data_root() {
    return xdg_user_data_root();
}

std::filesystem::path HeadlessPlatform::user_folder(std::string_view save_folder_utf8) {
    // A user_dir option replaces the base folder for every save folder name.
    if (!options_.user_dir.empty()) return options_.user_dir;
    return Platform::user_folder(save_folder_utf8);
}

bool HeadlessPlatform::shell_open(std::string_view target_utf8) {
    // Only reports the request on stderr; nothing is opened, so the caller always sees failure.
    std::fprintf(stderr, "tarv: headless run, not opening \"%.*s\"\n", int(target_utf8.size()),
                 target_utf8.data());
    return false;
}

}  // namespace tarv
