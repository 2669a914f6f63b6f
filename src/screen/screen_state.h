// State of the screen: the screen record with its sprite table, the draw
// list, group tables, raster-wave settings, the dirty rectangle, the
// display back-end and the window/full-screen state.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/frame.h"
#include "screen/display_backend.h"
#include "screen/screen_mode.h"

namespace tarv {

struct Sprite {
    int used = 0;
    int prev = -1, next = -1;  // draw-list links (sprite numbers), -1 = none
    int frame_ref = -1;        // frame slot shown, -1 = none
    int src_x = 0, src_y = 0, src_w = 0, src_h = 0;
    int attr = 0;
    int x = 0, y = 0, w = 0, h = 0;
    int priority = -1;
    float angle = 0.0f;
    int mask_frame = -1;
    int mask_param1 = 0, mask_param2 = 0, mask_param3 = 0;

    int group() const { return (attr >> 4) & 15; }
    int blend_kind() const { return (attr >> 16) & 15; }
};

// The screen record: the composed 32-bit image and the sprite table.
struct Screen {
    Frame image;                  // 32 bpp, no alpha; bottom-up like every frame
    std::vector<Sprite> sprites;  // fixed size from the first scrinit
    int drawn_count = 0;
    int display_width = 0, display_height = 0;
};

struct ScreenState {
    // Starts with the software back-end; display_select may choose another.
    ScreenState();
    ~ScreenState();
    ScreenState(const ScreenState&) = delete;
    ScreenState& operator=(const ScreenState&) = delete;

    std::unique_ptr<Screen> screen;
    int sprite_list_head = -1;
    std::array<int, 16> group_offset_x{}, group_offset_y{};
    std::array<int, 16> group_alpha{255};
    int wave_amplitude = 0, wave_first_line = 0, wave_end_line = 480;
    float wave_time_speed = 2.0943334f, wave_phase_speed = 1.57075f, wave_line_step = 0.13089584f;
    int dirty_left = 1000, dirty_right = -1, dirty_top = 1000, dirty_bottom = -1;
    // use_directx/use_direct3d mirror the settings as scripts see them; the
    // back-end object draws and keeps whatever its mode needs. Never null.
    int use_directx = 1, use_direct3d = 1;
    std::unique_ptr<DisplayBackend> display;
    int display_blocked = 0;
    int colour_depth = 32;
    int centre_x = 0, centre_y = 0;  // the game picture inside a full-screen display
    ModeState mode;
    float window_opacity = 1.0f;
};

}  // namespace tarv
