// The error log "<install folder>\save\tarv_error.log" and the message boxes.
// write_error_log is safe to call from any thread. Every box and every log
// entry also goes to the run trace (texts converted to UTF-8).
#pragma once

#include <filesystem>
#include <mutex>
#include <string_view>

#include "platform/platform.h"

namespace tarv {

struct Engine;
class Trace;

struct ErrorLog {
    std::filesystem::path install_folder;  // the log lives in install_folder/save/
    Trace* trace = nullptr;                // every entry also goes here when set
    std::mutex mutex;
    // 1 while a box is on screen in full-screen Direct3D mode; the display
    // back-end reads it. Main thread only.
    int modal_box_open = 0;
};

// Appends one entry (time stamp, category, text, empty line). Texts are
// Shift_JIS bytes. Silently does nothing when the save folder is missing.
void write_error_log(ErrorLog& log, std::string_view category, std::string_view text);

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

// The "modal_box_open" flag the display back-end reads.
inline bool modal_box_open(const ErrorLog& log) { return log.modal_box_open != 0; }

}  // namespace tarv
