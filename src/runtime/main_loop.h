// The main loop: one pass per frame (events, mouse buttons, due scripts,
// screen update, sleep until the main script's wake time), and the shut-down
// that follows it.
#pragma once

#include <functional>

namespace tarv {

struct Engine;

// Runs until the main script ends, the quit flag is set, or a pass or time
// limit of the run options is reached. `after_pass` runs at the end of every
// pass (screenshots, audio capture). Writes the settings file at the end
// while the main window is still recorded.
void main_loop(Engine& engine, const std::function<void()>& after_pass = {});

// Frees what the game holds (contexts, frames, screen, sound) once no
// script step runs any more; closes the window and the audio device.
void shut_down(Engine& engine);

}  // namespace tarv
