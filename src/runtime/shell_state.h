// State of the application shell, owned by the Engine: the game's identity
// strings, the settings record and install information, the processor
// figures, the main window and quit flag, the clock base and the input
// devices (mouse, click latches, wheels, typed characters, keys, joystick,
// close handling). Texts are Shift_JIS bytes unless a name says otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>

#include "common/text_encoding.h"
#include "platform/platform.h"
#include "runtime/fast_forward.h"

namespace tarv {

// The four identity lines of "gamestr.txt" and their defaults.
struct IdentityStrings {
    std::string registry_name = "Tarv";
    std::string game_title = "Lumora";
    std::string save_folder_name = "TARV";
    std::string cd_folder_name = "TARV";
    // How these and all of the game's strings are encoded (the screen's text
    // state and the path resolver keep copies).
    TextEncoding encoding = TextEncoding::shift_jis;
};

// The settings record: the settings file, the registry and the DirectX check.
struct Settings {
    int32_t dx_mode = 1;        // -1 DirectX unusable, 0 not used, 1 used
    int32_t d3d_flag = 1;       // with dx_mode 1: 1 Direct3D (gpu back-end), 0 DirectDraw
    int32_t joystick_mode = 0;  // 0 off, 1 on, -1 detect at the next pad query
    int32_t midi_enable = 1;
    int32_t window_mode_cfg = 0;  // the window-mode digit read from the settings file
    int32_t window_mode = 0;      // current: 0 window, 1 full screen
    std::string default_font;     // face name, at most 256 bytes
    int32_t cfg_state = 0;  // 0 no valid file; 1 read or confirmed; 2 last run ended abnormally
    int32_t inst_mode = -1;
    std::filesystem::path install_folder;  // InstPath, else the game folder
    int32_t movie_mode = 0;
    uint32_t dx_version = 0, dx_revision = 0;
    std::string cd_marker_file = "pic.at2";
    int32_t sound_state = 0;  // written to the settings file as sound_state + 1
};

// Processor identification and the clock figure.
struct ProcessorInfo {
    std::array<char, 13> vendor{};
    int32_t family = 0, model = 0, stepping = 0;
    uint32_t features = 0;
    int32_t simd_flag = 0;
    int32_t tsc_flag = 0;
    int32_t cpu_khz = 33000;
};

// One button's click latch: a ring of 16 {kind, x, y} entries.
struct ClickLatch {
    struct Entry {
        int32_t kind = 0, x = 0, y = 0;
    };
    std::array<Entry, 16> ring{};
    int index = 0;
};

// The typed-character buffer: 256 codes (a byte, or a 16-bit input-method
// character); new codes are dropped while it is full.
struct TypedChars {
    std::array<uint16_t, 256> codes{};
    int count = 0;
    void push(uint16_t code) {
        if (count < int(codes.size())) codes[count++] = code;
    }
    // The oldest code, removed; 0 when empty.
    uint16_t pop() {
        if (count == 0) return 0;
        uint16_t c = codes[0];
        for (int i = 1; i < count; ++i) codes[i - 1] = codes[i];
        --count;
        return c;
    }
    void clear() { count = 0; }
};

struct InputState {
    int32_t mouse_x = 0, mouse_y = 0;
    int32_t left = 0, right = 0, middle = 0;
    int32_t wheel = 0, hwheel = 0;      // running sums, 120 per notch
    std::array<ClickLatch, 3> latches;  // left, right, middle
    bool cursor_visible = true;
    int cursor_shape = 0;  // 0..13
    int32_t scripts_handle_close = 0;
    int32_t close_requested = 0;
    TypedChars typed;
    bool ime_composing = false;  // an input-method composition is open
    int joystick_device = 0;     // the device pad queries read (the one detection found)
};

// Options of the command line that the shell keeps for the run.
struct RunOptions {
    bool single_instance = true;  // "-w" clears it
    int32_t pool_capacity = 32768;
    bool headless = false;
    long long max_frames = -1;  // --frames
    long long until_ms = -1;    // --until
    int backend = -1;           // --backend: -1 from settings, 0 software, 1 gpu
    int fullscreen = -1;        // --fullscreen 1, --window 0, -1 from settings
    int scale = 0;
};

struct ShellState {
    IdentityStrings identity;
    Settings settings;
    ProcessorInfo cpu;
    InputState input;
    RunOptions options;

    std::filesystem::path game_folder;  // the run location
    std::filesystem::path user_folder;  // settings and save data
    std::filesystem::path config_dir;   // where the registry file lives
    // --lang en: the engine's own boxes and dialogs show English (the trace
    // keeps their original texts).
    bool english = false;

    // Main window.
    bool window_open = false;  // the recorded main-window handle
    bool window_active = false;
    bool minimized = false;
    std::string title;  // the window-title buffer (at most 1023 bytes)
    int desktop_depth = 32;

    // 0 running; 1 quit requested; 2 the window has been destroyed.
    int32_t quit_flag = 0;
    bool fatal_error = false;      // the window went down through a fatal script error
    bool cleanup_pending = false;  // contexts and frames wait for the step to return
    bool in_main_loop = false;

    // Events taken off the queue before the window existed (the start-up
    // reads the Shift and Ctrl keys); the first pump hands them on.
    std::deque<PlatformEvent> early_events;

    uint64_t clock_base = 0;   // added to the platform clock before masking
    FastForward fast_forward;  // adds its gain to the clock too
    long long frames = 0;      // main-loop passes so far
};

}  // namespace tarv
