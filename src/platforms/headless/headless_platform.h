// The headless platform: no window, no audio device, a virtual clock.
//
// The clock starts at 0 and moves only through sleep_until_ms (the main loop
// decides how far). Scripted input from the `--input` file is delivered by
// poll_event once the clock reaches each event's time, and the key and mouse
// state follow the delivered events. Message boxes are answered at once
// (the `--answer` choice, else the default button). Audio is pulled from the
// engine's callback on demand, in step with the virtual clock. The display
// offers the `--display-modes` list and full screen only records the layout.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platforms/headless/input_script.h"
#include "platform/platform.h"
#include "platform/platform_options.h"

namespace tarv {

class HeadlessPlatform : public Platform, public ScriptedControls {
  public:
    explicit HeadlessPlatform(const PlatformOptions& options = {});

    // Reads the timed input file; false with a message when it cannot be
    // read or parsed. Also callable directly with parsed events.
    bool load_input(const std::filesystem::path& file, std::string& error);
    void add_input(std::vector<ScriptedInput> events);

    // A box as it was answered (tests look at these).
    struct ShownBox {
        BoxIcon icon;
        BoxButtons buttons;
        std::string title_utf8, text_utf8;
        BoxAnswer answer;
    };
    const std::vector<ShownBox>& shown_boxes() const { return boxes_; }
    bool cursor_visible() const { return cursor_visible_; }
    // The layout last set, and how many times one was set.
    const ScreenLayout& layout() const { return layout_; }
    int layouts_set() const { return layouts_set_; }
    // Makes the next full-screen layouts fail, as a display that refuses
    // the mode would.
    void refuse_fullscreen(bool refuse) { refuse_fullscreen_ = refuse; }
    const std::string& title() const { return title_; }

    // Audio for `--audio-out`: `frames` stereo frames pulled from the
    // callback (silence without one), appended to `out`.
    void render_audio(int frames, std::vector<int16_t>& out);

    // --- ScriptedControls -------------------------------------------------
    bool release_held_keys() override;
    // Pulls as many frames as the virtual clock has advanced since the
    // last pull (rate x now_ms / 1000 in total).
    void render_audio_to_now(std::vector<int16_t>& out) override;

    // --- Platform ---------------------------------------------------------
    bool create_window(const WindowSpec& spec) override;
    void destroy_window() override;
    bool has_window() const override { return window_; }
    void set_title(std::string_view utf8) override { title_ = utf8; }
    std::vector<DisplayMode> display_modes() override { return options_.display_modes; }
    // The largest mode offered is the desktop; nothing covers any of it.
    DesktopInfo desktop() override;
    bool set_layout(const ScreenLayout& layout) override;
    void set_window_opacity(float) override {}
    void raise_window() override {}
    bool poll_event(PlatformEvent& event) override;

    uint64_t now_ms() override { return clock_us_ / 1000; }
    uint64_t now_us() override { return clock_us_; }
    void sleep_until_ms(uint64_t ms) override;
    bool virtual_clock() const override { return true; }

    BoxAnswer message_box(BoxIcon icon, BoxButtons buttons, std::string_view title_utf8,
                          std::string_view text_utf8) override;

    void present(const uint32_t* pixels, int width, int height, int pitch, Rect dirty) override;
    const std::vector<uint32_t>& presented_image(int& width, int& height) override;

    void show_cursor(bool visible) override { cursor_visible_ = visible; }
    void set_cursor(CursorShape shape, const CursorImage*) override { cursor_shape_ = shape; }
    void warp_mouse(int x, int y) override;

    bool key_pressed(int vk) override;
    MouseState mouse_state() override { return mouse_; }
    int joystick_count() override { return 0; }
    bool joystick_state(int, JoystickState&) override { return false; }
    void start_text_input() override { text_input_ = true; }
    void stop_text_input() override { text_input_ = false; }
    void set_text_input_rect(Rect) override {}

    bool open_audio(int rate, AudioCallback callback) override;
    void close_audio() override;
    void lock_audio() override { audio_mutex_.lock(); }
    void unlock_audio() override { audio_mutex_.unlock(); }

    std::vector<FontFace> list_fonts() override;
    std::optional<FontFace> font_for_character(uint32_t ch) override;
    void set_clipboard_text(std::string_view utf8) override;
    std::string clipboard_text() override;
    std::filesystem::path config_dir() override;
    std::filesystem::path user_data_root() override;
    std::filesystem::path user_folder(std::string_view save_folder_utf8) override;
    bool shell_open(std::string_view target_utf8) override;
    ScriptedControls* scripted_controls() override { return this; }

  private:
    void apply_to_state(PlatformEvent& event);

    PlatformOptions options_;
    uint64_t clock_us_ = 0;
    bool window_ = false;
    ScreenLayout layout_;
    int layouts_set_ = 0;
    bool refuse_fullscreen_ = false;
    int window_scale_ = 1;
    std::string title_;
    std::deque<ScriptedInput> input_;
    std::deque<PlatformEvent> pending_;  // events of the platform itself
    std::vector<ShownBox> boxes_;
    std::vector<uint32_t> presented_;
    int presented_w_ = 0, presented_h_ = 0;
    bool cursor_visible_ = true;
    CursorShape cursor_shape_ = CursorShape::arrow;
    bool text_input_ = false;
    bool keys_[256] = {};
    MouseState mouse_;
    std::recursive_mutex audio_mutex_;
    AudioCallback audio_;
    int audio_rate_ = 44100;
    uint64_t audio_frames_done_ = 0;
    bool fonts_listed_ = false;
    std::vector<FontFace> fonts_;
    std::string clipboard_;
};

}  // namespace tarv
