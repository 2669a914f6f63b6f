// What SDL leaves to the window manager, done here when none runs. A
// full-screen request is a message to the window manager; on an X server
// without one (a bare X server, a kiosk, a virtual display) nothing answers
// it, the window keeps its size while SDL draws for the whole display, and
// the player sees a corner of the picture.
#pragma once

#include <SDL.h>

namespace tarv {

// Under X11 with no window manager that keeps the desktop's conventions,
// moves and sizes the window over `bounds` (desktop coordinates) and raises
// it, as a window manager would for a full-screen window. True when it did;
// false on other video drivers or where a window manager runs.
bool cover_bounds_without_window_manager(SDL_Window* window, const SDL_Rect& bounds);

}  // namespace tarv
