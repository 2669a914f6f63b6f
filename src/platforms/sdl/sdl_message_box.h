// A message box whose wait a stop request can end. SDL shows its box from a
// child process and waits for that child with no way out, so a SIGTERM would
// wait for the player. The box runs on a thread of its own here; while it is
// up the caller's stop check is polled, and a stop ends the box's child
// process, after which SDL returns as if the box had been closed.
#pragma once

#include <SDL.h>

#include <functional>

namespace tarv {

// SDL_ShowMessageBox's result and button id; `stop` (may be empty) is asked
// every few milliseconds while the box is up. Returns -1 with `button` -1
// when the box failed or was ended by a stop.
int show_stoppable_message_box(const SDL_MessageBoxData& data, int& button,
                               const std::function<bool()>& stop);

}  // namespace tarv
