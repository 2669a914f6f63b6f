// The browser platform: the page's canvas, its pointer, touch and keyboard
// events, page-element message boxes and settings dialog, an AudioWorklet fed from the engine's
// mixer, and the in-memory file system the page filled (the game under
// /game, the user folders under /user, kept in IndexedDB by the page).
//
// There are no threads: sleeping returns to the browser (Asyncify), and
// the mixer is pulled on the engine's thread whenever it sleeps, keeping
// the worklet a little ahead of what it plays. The page script
// (web/page.js) owns the DOM side; web_library.js is the narrow set of
// calls between the two.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_options.h"
#include "platform/view_fit.h"

namespace tarv {

class WebPlatform : public Platform {
  public:
    explicit WebPlatform(const PlatformOptions& options);

    bool create_window(const WindowSpec& spec) override;
    void destroy_window() override;
    bool has_window() const override { return window_; }
    void set_title(std::string_view utf8) override;
    std::vector<DisplayMode> display_modes() override;
    DesktopInfo desktop() override;
    bool set_layout(const ScreenLayout& layout) override;
    void set_window_opacity(float) override {}
    void raise_window() override {}
    bool poll_event(PlatformEvent& event) override;

    uint64_t now_ms() override { return now_us() / 1000; }
    uint64_t now_us() override;
    void sleep_until_ms(uint64_t ms) override;
    bool virtual_clock() const override { return false; }

    BoxAnswer message_box(BoxIcon icon, BoxButtons buttons, std::string_view title_utf8,
                          std::string_view text_utf8) override;
    void set_stop_check(std::function<bool()> check) override { stop_check_ = std::move(check); }
    SettingsAnswer settings_form(SettingsForm& form) override;

    void present(const uint32_t* pixels, int width, int height, int pitch, Rect dirty) override;
    const std::vector<uint32_t>& presented_image(int& width, int& height) override;

    void show_cursor(bool visible) override;
    void set_cursor(CursorShape shape, const CursorImage* image) override;
    void warp_mouse(int x, int y) override;

    bool key_pressed(int vk) override;
    MouseState mouse_state() override { return mouse_; }
    int joystick_count() override { return 0; }
    bool joystick_state(int, JoystickState&) override { return false; }
    void start_text_input() override;
    void stop_text_input() override;
    void set_text_input_rect(Rect) override {}

    bool open_audio(int rate, AudioCallback callback) override;
    void close_audio() override;
    void lock_audio() override {}
    void unlock_audio() override {}

    std::vector<FontFace> list_fonts() override;
    std::filesystem::path config_dir() override;
    std::filesystem::path user_data_root() override;
    std::filesystem::path user_folder(std::string_view save_folder_utf8) override;
    bool shell_open(std::string_view target_utf8) override;

  private:
    // Where the canvas lands in the page's drawing area now (the area can
    // change size at any time: the page resizes, full screen comes and goes).
    ViewFit current_fit();
    void draw(Rect changed);  // empty: all of it
    // Keeps the worklet fed ahead of what it plays.
    void feed_audio();
    // Sleeps for up to `ms` in the browser, feeding the audio meanwhile.
    void yield_to_browser(int ms);
    void apply_to_state(PlatformEvent& event);

    PlatformOptions options_;
    bool window_ = false;
    ScreenLayout layout_;
    std::vector<uint32_t> rgba_;       // the game picture as canvas pixels (RGBA bytes)
    std::vector<uint32_t> presented_;  // the game picture, 0xAARRGGBB, made when asked
    int presented_w_ = 0, presented_h_ = 0;
    bool keys_[256] = {};
    MouseState mouse_;
    AudioCallback audio_;
    int audio_rate_ = 44100;
    std::vector<int16_t> audio_buffer_;
    std::function<bool()> stop_check_;
    std::vector<FontFace> fonts_;
    bool fonts_listed_ = false;
};

}  // namespace tarv
