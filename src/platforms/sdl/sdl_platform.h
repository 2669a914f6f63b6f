// The SDL platform: a real window with the game picture scaled into it
// (aspect kept), SDL events turned into PlatformEvents, SDL message boxes,
// window placement and full screen (on the desktop, or switching the
// display's mode), the canvas scaled with the chosen filter,
// system and custom cursors, keyboard/mouse/joystick state, text input, one
// audio device and the GPU device over the window's renderer.
#pragma once

#include <SDL.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gamepad_map.h"
#include "platform/platform.h"
#include "platform/platform_options.h"
#include "platform/view_fit.h"
#include "platforms/sdl/sdl_gpu.h"

namespace tarv {

class SdlPlatform : public Platform {
  public:
    explicit SdlPlatform(const PlatformOptions& options = {});
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    // Starts SDL's video; false (with SDL's reason) when there is no display.
    bool init(std::string& error);

    // --- Platform ---------------------------------------------------------
    bool create_window(const WindowSpec& spec) override;
    void destroy_window() override;
    bool has_window() const override { return window_ != nullptr; }
    void set_title(std::string_view utf8) override;
    std::vector<DisplayMode> display_modes() override;
    DesktopInfo desktop() override;
    bool set_layout(const ScreenLayout& layout) override;
    void set_window_opacity(float opacity) override;
    void raise_window() override;
    bool poll_event(PlatformEvent& event) override;

    uint64_t now_ms() override;
    uint64_t now_us() override;
    void sleep_until_ms(uint64_t ms) override;
    bool virtual_clock() const override { return false; }

    void set_stop_check(std::function<bool()> check) override { stop_check_ = std::move(check); }
    BoxAnswer message_box(BoxIcon icon, BoxButtons buttons, std::string_view title_utf8,
                          std::string_view text_utf8) override;

    void present(const uint32_t* pixels, int width, int height, int pitch, Rect dirty) override;
    GpuDevice* gpu_device() override { return gpu_.get(); }
    const std::vector<uint32_t>& presented_image(int& width, int& height) override;

    void show_cursor(bool visible) override;
    void set_cursor(CursorShape shape, const CursorImage* image) override;
    void warp_mouse(int x, int y) override;

    bool key_pressed(int vk) override;
    MouseState mouse_state() override;
    int joystick_count() override;
    bool joystick_state(int index, JoystickState& state) override;
    void start_text_input() override { SDL_StartTextInput(); }
    void stop_text_input() override { SDL_StopTextInput(); }
    void set_text_input_rect(Rect rect) override;

    bool open_audio(int rate, AudioCallback callback) override;
    void close_audio() override;
    void lock_audio() override;
    void unlock_audio() override;

    std::vector<FontFace> list_fonts() override;
    std::optional<FontFace> font_for_character(uint32_t ch) override;
    void set_clipboard_text(std::string_view utf8) override;
    std::string clipboard_text() override;
    std::filesystem::path config_dir() override;
    std::filesystem::path user_data_root() override;
    std::filesystem::path user_folder(std::string_view save_folder_utf8) override;
    bool shell_open(std::string_view target_utf8) override;

  private:
    bool translate(const SDL_Event& e);
    bool ensure_texture(int width, int height);
    bool ensure_canvas();
    // Draws onto the canvas from now on (cleared black).
    void begin_canvas();
    // Scales the canvas into the window with the filter and shows it.
    void show_canvas();
    // The game picture read back from the canvas after a gpu frame.
    void read_back_picture();
    int display_index() const;
    void window_from_game(int gx, int gy, int& wx, int& wy);
    void game_from_window(int wx, int wy, int& gx, int& gy);
    static void audio_trampoline(void* self, Uint8* stream, int len);

    // Gamepads (sdl_gamepad.cpp): opened as they are plugged in, closed as
    // they go; their buttons become clicks and keys, the left stick moves
    // the pointer.
    struct Pad {
        SDL_GameController* controller = nullptr;
        std::array<bool, size_t(PadButton::count)> held{};
    };
    void read_gamepad_settings();
    void open_pad(int device_index);
    void close_pad(SDL_JoystickID id);
    void pad_button(Pad& pad, PadButton button, bool down);
    void pad_axis(Pad& pad, Uint8 axis, Sint16 value);
    void move_pointer_by_sticks();
    std::map<SDL_JoystickID, Pad> pads_;
    GamepadMap pad_map_;
    uint64_t pad_moved_us_ = 0;
    double pad_dx_ = 0, pad_dy_ = 0;  // pointer movement not yet a whole pixel
    std::array<int, 2> pad_mouse_{};  // pad buttons holding the left and right mouse button

    PlatformOptions options_;
    std::function<bool()> stop_check_;
    std::vector<pid_t> openers_;  // desktop openers started by shell_open, not yet reaped
    void reap_openers();
    bool sdl_ready_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int texture_w_ = 0, texture_h_ = 0;
    int game_w_ = 640, game_h_ = 480;
    int window_scale_ = 1;
    ScreenLayout layout_;
    SDL_Texture* canvas_ = nullptr;  // render target of the layout's canvas size
    int canvas_w_ = 0, canvas_h_ = 0;
    SDL_Texture* sharp_ = nullptr;  // the whole-number stage of the sharp filter
    int sharp_w_ = 0, sharp_h_ = 0;
    ViewFit fit_;                  // where the canvas was last shown
    bool picture_on_gpu_ = false;  // the canvas was last drawn by the gpu device
    bool read_back_due_ = false;
    std::unique_ptr<SdlGpuDevice> gpu_;
    std::deque<PlatformEvent> queue_;
    std::vector<uint32_t> presented_;
    int presented_w_ = 0, presented_h_ = 0;
    std::map<int, SDL_Cursor*> system_cursors_;
    SDL_Cursor* custom_cursor_ = nullptr;
    std::array<std::vector<SDL_Scancode>, 256> vk_scancodes_;
    std::map<int, SDL_Joystick*> joysticks_;  // by device index
    SDL_AudioDeviceID audio_device_ = 0;
    AudioCallback audio_;
    bool fonts_listed_ = false;
    std::vector<FontFace> fonts_;
};

}  // namespace tarv
