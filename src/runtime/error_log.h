// The main window's message boxes. Every box goes to the run trace (texts
// converted to UTF-8) and is told on standard error; the error log itself is
// common/error_log.h.
#pragma once

#include <string_view>

#include "common/error_log.h"
#include "platform/platform.h"

namespace tarv {

struct Engine;

// How a box is told on standard error: in a line of its own, or not at all
// when its caller has already said what went wrong, quoting the box.
enum class BoxLine { own, reported };

// Modal boxes owned by the main window; both also log (title as category).
void show_message(Engine& engine, std::string_view text, std::string_view title,
                  BoxLine line = BoxLine::own);
void show_message_info(Engine& engine, std::string_view text, std::string_view title);
// The quit question; true when the player chose OK. Not logged.
bool confirm_exit(Engine& engine);

// Any modal box (texts are Shift_JIS bytes): shows the cursor, keeps
// modal_box_open while the box is up and reports the box to the trace and
// standard error. Not logged. show_message and confirm_exit are built on it;
// other boxes of the engine (start-up notices, questions) use it too.
BoxAnswer show_box(Engine& engine, BoxIcon icon, BoxButtons buttons, std::string_view title,
                   std::string_view text, BoxLine line = BoxLine::own);

}  // namespace tarv
