// Window mode and full screen: the state of the switch, the search for the
// display mode that holds the screen, the window's placement, and the
// re-creation of the screen by `scrinit`.
//
// Full screen keeps the desktop as it is by default: the chosen mode's size
// becomes a canvas with the game picture centred in it, and the platform
// scales that canvas to the display. Scripts see the chosen mode as if the
// display had really switched to it.
#pragma once

#include <optional>
#include <vector>

#include "platform/platform.h"

namespace tarv {

struct ScreenView;

struct ModeState {
    int fullscreen = -1;         // -1 before the first switch, 0 window, 1 full screen
    int fullscreen_setting = 0;  // the settings file's choice for the first scrinit
    int fullscreen_depth = 32;   // bits per pixel wanted of a full-screen mode
    int desktop_depth = 32;      // taken when the screen is first created
    int switch_busy = 0;         // a switch is running: size changes are not ours to act on
};

// The mode search: the first listed mode at least width x height is taken;
// a later one replaces it when it also holds the screen, is no wider and
// no taller than the one taken, and has `depth` bits per pixel (so among
// equals the last listed wins). `depth` 0 accepts any depth.
std::optional<DisplayMode> find_display_mode(const std::vector<DisplayMode>& modes, int width,
                                             int height, int depth);

// One axis of the centring offset: half the room left, 0 when none is left.
int centring_offset(int display_size, int screen_size);

// The outer window rectangle for a client area of client_w x client_h:
// centred in the usable desktop area, or on the virtual screen when the
// window is larger than the usable area.
Rect window_rect(const DesktopInfo& desktop, int client_w, int client_h);

// A request to change to window (0) or full-screen (1) mode; 0 when done or
// nothing was to do, non-zero when it failed. Nothing happens while there
// is no screen.
int mode_request(const ScreenView& view, int mode);
// The switch itself.
int mode_set(const ScreenView& view, int mode);
// Puts the window (or the full-screen picture) where the mode says.
void window_place(const ScreenView& view);
// Recomputes the centring offset in full-screen mode.
void recentre(const ScreenView& view);
// Window-mode re-initialisation of the display; false when it failed.
bool window_reinit(const ScreenView& view);
// scrinit on an existing screen: a new size (and colour depth); 0, or 1
// when the screen cannot be made.
int screen_recreate(const ScreenView& view, int width, int height, int depth);

// scrinit and scrinfo themselves are in screen_create.h.

}  // namespace tarv
