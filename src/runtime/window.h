// What the rest of the engine needs of the main window and the main loop.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarv {

struct Engine;

// The millisecond clock, masked to 31 bits; every wait and wake time uses it.
uint32_t engine_time(Engine& engine);

// Drains the window messages that are waiting (once), feeding input, close
// requests and mode switches to their handlers. Drawing commands call it
// while they wait for a frame that a background load still writes.
void pump_messages(Engine& engine);

// Sets the main window's title from Shift_JIS bytes (kept in the title buffer).
void set_window_title(Engine& engine, std::string_view sjis_title);

// Destroys the main window the way a fatal script error does: the quit flag
// is set at once; freeing contexts and frames waits until the running script
// step has returned to the main loop.
void destroy_main_window(Engine& engine);

}  // namespace tarv
