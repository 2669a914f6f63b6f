// The window procedure: platform events translated into the engine's
// handling of close requests, minimise and restore, focus, keys, typed
// characters, the mouse and repaints; and the window's destruction.
#pragma once

#include "platform/platform.h"

namespace tarv {

struct Engine;

void handle_window_event(Engine& engine, const PlatformEvent& event);

// The close box (or Alt+F4): the latch under script close handling, else
// the quit question; OK writes the settings file and destroys the window.
void close_requested(Engine& engine);

// The window's destruction: quit flag 2; freeing contexts, frames and the
// rest waits for the main loop to end (a script step may still be running).
void window_destroyed(Engine& engine);

// Alt+Enter and maximising: switch between window and full screen.
void toggle_screen_mode(Engine& engine);

}  // namespace tarv
