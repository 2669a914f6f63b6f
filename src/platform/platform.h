// The one interface between the engine and the machine it runs on.
//
// Engine code never includes SDL or any other platform header; it talks to a
// `Platform`: a window with its events, a clock, message boxes, presenting a
// 32-bit image, the cursor, keyboard/mouse/joystick state, text input, the
// audio device, font discovery, the user and config folders and shell open.
// Two implementations exist: `sdl` (a real window) and `headless` (no window,
// a virtual clock, scripted input; used by tests, CI and batch runs).
//
// All texts crossing this interface are UTF-8; the engine converts its
// Shift_JIS strings at the boundary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};

enum class BoxIcon { warning, info, question, error };
enum class BoxButtons { ok, ok_cancel, yes_no, yes_no_cancel };
enum class BoxAnswer { ok, cancel, yes, no };

enum class MouseButton { left, right, middle };

// Window events, already in the engine's terms (game-screen coordinates,
// Windows virtual-key codes). The shell translates them into the window
// procedure's cases.
struct PlatformEvent {
    enum class Type {
        close_request,  // the window's close box
        focus_gained,
        focus_lost,
        minimized,
        restored,
        maximized,  // the player maximised the window
        key_down,   // vk set; repeat set for auto-repeat
        key_up,
        text,        // utf8 set: committed text (typed characters, input method)
        mouse_move,  // x, y
        mouse_down,  // button, x, y
        mouse_up,
        wheel,             // delta in notches, positive away from the user
        hwheel,            // delta in notches, positive to the right
        joystick_changed,  // a joystick was plugged in or removed
        expose,            // the window needs repainting
    };
    Type type = Type::expose;
    int vk = 0;
    bool repeat = false;
    bool alt = false;
    int x = 0, y = 0;
    MouseButton button = MouseButton::left;
    int delta = 0;
    std::string utf8;
};

// The window opens in window mode; full screen is a later ScreenLayout.
struct WindowSpec {
    std::string title_utf8;
    int width = 640;  // size of the game picture
    int height = 480;
    int scale = 0;  // 0: choose; otherwise an integer scale for the window
};

// A display mode as the display lists it.
struct DisplayMode {
    int width = 0, height = 0;
    int bits = 32;  // bits per pixel
    bool operator==(const DisplayMode&) const = default;
};

// The desktop as window placement sees it (desktop coordinates).
struct DesktopInfo {
    int width = 640, height = 480;  // the display the window is on
    int depth = 32;                 // its bits per pixel
    Rect usable;                    // that display without task bars and docks
    Rect virtual_screen;            // every display together
    // The window's decorations around its client area.
    int frame_left = 0, frame_top = 0, frame_right = 0, frame_bottom = 0;
    int window_scale = 1;  // client-area pixels per game pixel in window mode
};

// How the window shows the game picture. In window mode the canvas is the
// game picture itself and `window` the client area's place and size on the
// desktop; in full screen the canvas has the chosen display mode's size, the
// game picture sits at the offset inside it, and the canvas fills the
// display with its aspect kept.
struct ScreenLayout {
    bool fullscreen = false;
    int picture_width = 640, picture_height = 480;  // the game picture
    int canvas_width = 640, canvas_height = 480;
    int offset_x = 0, offset_y = 0;
    Rect window;  // window mode only
    bool operator==(const ScreenLayout& o) const {
        return fullscreen == o.fullscreen && picture_width == o.picture_width &&
               picture_height == o.picture_height && canvas_width == o.canvas_width &&
               canvas_height == o.canvas_height && offset_x == o.offset_x &&
               offset_y == o.offset_y && window.x == o.window.x && window.y == o.window.y &&
               window.w == o.window.w && window.h == o.window.h;
    }
};

struct MouseState {
    int x = 0, y = 0;  // game-screen coordinates
    bool left = false, right = false, middle = false;
};

struct JoystickState {
    int axis_x = 32768, axis_y = 32768;  // 0..65535, centre 32768
    uint32_t buttons = 0;                // bit i: button i pressed
};

enum class CursorShape { arrow, wait, hand, custom };

// A cursor image drawn by the engine: 32-bit 0xAARRGGBB, rows top-down.
struct CursorImage {
    int width = 0, height = 0, hot_x = 0, hot_y = 0;
    std::vector<uint32_t> pixels;
};

// The audio device pulls interleaved stereo signed 16-bit frames at the
// rate it was opened with; the callback runs on the device's thread.
using AudioCallback = std::function<void(int16_t* frames, int frame_count)>;

struct FontFace {
    std::string family_utf8;  // family name as the system knows it
    std::filesystem::path file;
    int index = 0;  // face index inside the file
    bool fixed_pitch = false;
};

// Blend modes of the GPU device.
enum class GpuBlend { alpha, add };

struct GpuVertex {
    float x, y;       // screen position in pixels
    uint32_t colour;  // 0xAARRGGBB modulation
    float u, v;       // texture coordinates 0..1 across the texture
};

// Textured triangles for the `gpu` display back-end. Handles are small
// integers; 0 is never a valid handle. The device keeps the conventions the
// engine's composition was made for: a pixel's centre lies on whole screen
// coordinates and a texel's centre half a texel in, textures are sampled
// linearly, and a sample outside a texture is transparent black (so texture
// coordinates may reach a little past 0 and 1).
class GpuDevice {
  public:
    virtual ~GpuDevice() = default;
    virtual int create_texture(int width, int height) = 0;
    virtual void destroy_texture(int handle) = 0;
    // Uploads rect of a top-down 0xAARRGGBB image with the given pitch (pixels).
    virtual bool update_texture(int handle, const uint32_t* pixels, int pitch, Rect rect) = 0;
    virtual void begin_frame(uint32_t clear_colour) = 0;
    virtual void draw_triangles(int handle, const GpuVertex* vertices, int count,
                                GpuBlend blend) = 0;
    virtual void end_frame() = 0;
    // True once after the device lost its textures (they must be re-created).
    virtual bool device_reset() = 0;
};

// The start-up settings dialog for a platform that shows it with its own
// controls (a page's form): the texts already in the player's language, the
// display choices with whether each can be chosen, and the one switch.
struct SettingsForm {
    std::string title_utf8;
    std::vector<std::string> lines_utf8;    // shown above the choices
    std::vector<std::string> choices_utf8;  // exactly one is chosen
    std::vector<bool> enabled;              // per choice
    int choice = 0;
    std::string switch_utf8;  // an on/off switch below the choices
    bool switch_on = false;
    std::string start_utf8, quit_utf8;  // the two buttons
};
enum class SettingsAnswer { not_handled, start, quit };

// What a platform driven by a script (no real devices, a virtual clock)
// lets the engine do on top of the Platform interface: hand back keys held
// at start-up, and pull the audio that the virtual clock has played.
class ScriptedControls {
  public:
    virtual ~ScriptedControls() = default;
    // Queues, at the current time, a key-up for every key held now; false
    // when none is held (nothing queued).
    virtual bool release_held_keys() = 0;
    // Appends the stereo frames played since the last pull, as many as the
    // clock advanced.
    virtual void render_audio_to_now(std::vector<int16_t>& out) = 0;
};

class Platform {
  public:
    virtual ~Platform() = default;

    // --- window -------------------------------------------------------
    virtual bool create_window(const WindowSpec& spec) = 0;
    virtual void destroy_window() = 0;
    virtual bool has_window() const = 0;
    virtual void set_title(std::string_view utf8) = 0;
    // The display's modes in the order it lists them.
    virtual std::vector<DisplayMode> display_modes() = 0;
    virtual DesktopInfo desktop() = 0;
    // Shows the game picture as `layout` says; false when the display could
    // not be put into that state (the window is then left in window mode).
    virtual bool set_layout(const ScreenLayout& layout) = 0;
    virtual void set_window_opacity(float opacity) = 0;  // 0..1
    virtual void raise_window() = 0;
    // Next pending event, or false when the queue is empty.
    virtual bool poll_event(PlatformEvent& event) = 0;

    // --- clock ----------------------------------------------------------
    // Milliseconds since the platform was created (headless: virtual).
    virtual uint64_t now_ms() = 0;
    // Microsecond clock for measurements (headless: virtual, in step with now_ms).
    virtual uint64_t now_us() = 0;
    // Sleeps until now_ms() >= ms (headless: moves the virtual clock there).
    virtual void sleep_until_ms(uint64_t ms) = 0;
    virtual bool virtual_clock() const = 0;

    // --- message boxes -------------------------------------------------------
    virtual BoxAnswer message_box(BoxIcon icon, BoxButtons buttons, std::string_view title_utf8,
                                  std::string_view text_utf8) = 0;
    // Asked while a box waits for the player: true ends the box as if it
    // had been closed (a stop signal must not wait for a player). Empty
    // for none.
    virtual void set_stop_check(std::function<bool()> check) { (void)check; }

    // Shows the settings dialog with the platform's own controls and waits
    // for the player; `form` comes back with the choice and the switch as
    // the player left them. not_handled (the default): the engine draws
    // its own dialog.
    virtual SettingsAnswer settings_form(SettingsForm& form) {
        (void)form;
        return SettingsAnswer::not_handled;
    }

    // --- presenting ------------------------------------------------------------
    // Shows a top-down 0xAARRGGBB image of width x height (pitch in pixels);
    // only `dirty` changed since the last call.
    virtual void present(const uint32_t* pixels, int width, int height, int pitch, Rect dirty) = 0;
    // The GPU device of the window, or null when there is none (headless).
    virtual GpuDevice* gpu_device() { return nullptr; }
    // A copy of the game picture last shown, whichever way it was drawn
    // (top-down 0xAARRGGBB, width x height, empty before the first
    // present); for screenshots.
    virtual const std::vector<uint32_t>& presented_image(int& width, int& height) {
        static const std::vector<uint32_t> none;
        width = height = 0;
        return none;
    }

    // --- scripted runs ---------------------------------------------------------
    // The controls of a scripted platform, or null when real devices drive
    // it (a window with a keyboard and an audio device).
    virtual ScriptedControls* scripted_controls() { return nullptr; }

    // --- cursor ------------------------------------------------------------------
    virtual void show_cursor(bool visible) = 0;
    virtual void set_cursor(CursorShape shape, const CursorImage* image) = 0;
    virtual void warp_mouse(int x, int y) = 0;  // game-screen coordinates

    // --- input state ------------------------------------------------------------
    virtual bool key_pressed(int vk) = 0;  // Windows virtual-key code
    virtual MouseState mouse_state() = 0;
    virtual int joystick_count() = 0;
    virtual bool joystick_state(int index, JoystickState& state) = 0;
    virtual void start_text_input() = 0;
    virtual void stop_text_input() = 0;
    virtual void set_text_input_rect(Rect rect) = 0;

    // --- audio -------------------------------------------------------------------
    virtual bool open_audio(int rate, AudioCallback callback) = 0;
    virtual void close_audio() = 0;
    virtual void lock_audio() = 0;
    virtual void unlock_audio() = 0;

    // --- fonts and folders ---------------------------------------------------------
    virtual std::vector<FontFace> list_fonts() = 0;
    // A scalable face that has the character `ch`, for text whose chosen
    // face lacks it; nothing when no installed face has it.
    virtual std::optional<FontFace> font_for_character(uint32_t ch) {
        (void)ch;
        return std::nullopt;
    }
    virtual std::filesystem::path config_dir() = 0;      // holds the registry files
    virtual std::filesystem::path user_data_root() = 0;  // holds each game's user folder
    // The user folder of a game: the --user-dir folder when one was given,
    // else user_data_root() / save_folder_utf8.
    virtual std::filesystem::path user_folder(std::string_view save_folder_utf8) {
        return user_data_root() / std::filesystem::path(std::string(save_folder_utf8));
    }
    // Opens a URL or file with the desktop; false when refused or failed.
    virtual bool shell_open(std::string_view target_utf8) = 0;
    // The desktop's clipboard (the headless platform keeps the text itself).
    virtual void set_clipboard_text(std::string_view utf8) { (void)utf8; }
    virtual std::string clipboard_text() { return {}; }
};

}  // namespace tarv
