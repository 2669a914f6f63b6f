// The main window's message boxes. Every box goes to the run trace (texts
// converted to UTF-8); the error log itself is common/error_log.h.
#pragma once

#include <string_view>

#include "common/error_log.h"
#include "platform/platform.h"

namespace tarv {

struct Engine;

// Modal boxes owned by the main window; both also log (title as category).
void show_message(Engine& engine, std::string_view text, std::string_view title);
void show_message_info(Engine& engine, std::string_view text, std::string_view title);
// The quit question; true when the player chose OK. Not logged.
bool confirm_exit(Engine& engine);

// Any modal box (texts are Shift_JIS bytes): shows the cursor, keeps
// modal_box_open while the box is up and reports the box to the trace. Not
// logged. show_message and confirm_exit are built on it; other boxes of the
// engine (start-up notices, questions) use it too.
BoxAnswer show_box(Engine& engine, BoxIcon icon, BoxButtons buttons, std::string_view title,
                   std::string_view text);

}  // namespace tarv
