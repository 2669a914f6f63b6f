// The start-up settings dialog "ゲーム設定": the display choice (Direct3D,
// DirectDraw, no DirectX), the MMX switch, "ゲーム開始" and "終了する". In a
// window it is drawn over a plain background with the engine's own text, in
// English under --lang en; a headless run confirms the settings as they stand.
#pragma once

#include <string>

#include "platform/platform.h"
#include "runtime/shell_state.h"

namespace tarv {

// The dialog's state and its answers to events, apart from drawing.
struct SettingsDialogModel {
    enum Choice { direct3d = 0, directdraw = 1, no_directx = 2 };
    enum Result { open, start, quit };

    struct Area {
        int x = 0, y = 0, w = 0, h = 0;
        bool contains(int px, int py) const {
            return px >= x && py >= y && px < x + w && py < y + h;
        }
    };

    // Opens on the settings as they stand (the DirectX version decides what
    // can be chosen).
    SettingsDialogModel(Settings& settings, int simd_flag);

    Result handle(const PlatformEvent& event);
    // "ゲーム開始": the choices into the settings and the MMX switch.
    void apply(Settings& settings, int32_t& simd_flag) const;
    bool enabled(int choice) const;

    int choice = direct3d;
    bool mmx = false;
    bool directx_usable = true;
    bool direct3d_usable = true;

    // Layout on a 640 x 480 picture.
    Area panel{110, 50, 420, 380};
    Area rows[3] = {{140, 180, 360, 26}, {140, 208, 360, 26}, {140, 236, 360, 26}};
    Area mmx_box{140, 280, 360, 26};
    Area start_button{150, 368, 150, 34};
    Area quit_button{340, 368, 150, 34};
};

// The dialog's texts in the player's language (UTF-8), for a picture of
// `width` x `height`: the drawn dialog and a platform's own one show these.
struct SettingsDialogWords {
    std::string title, screen_line, directx_line;
    std::string choices[3];
    std::string mmx, start, quit;
};
SettingsDialogWords settings_dialog_words(const ShellState& shell, int width, int height);

struct Engine;
struct Frame;
struct ScreenView;

// The "ゲーム設定" dialog; false when the player chose to quit.
bool settings_dialog(Engine& engine);

// Draws the dialog into a 32-bit frame of at least 640 x 480, with the text
// of `view` and the figures and words' language of `shell`.
void paint_settings_dialog(const ScreenView& view, const ShellState& shell,
                           const SettingsDialogModel& model, Frame& frame);

}  // namespace tarv
