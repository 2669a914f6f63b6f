// The error log "<install folder>\save\tarv_error.log". write_error_log is
// safe to call from any thread; every entry also goes to the run trace
// (texts converted to UTF-8).
#pragma once

#include <filesystem>
#include <mutex>
#include <string_view>

namespace tarv {

class Trace;

struct ErrorLog {
    std::filesystem::path install_folder;  // the log lives in install_folder/save/
    Trace* trace = nullptr;                // every entry also goes here when set
    bool echo = false;                     // every entry also printed on standard error (--verbose)
    std::mutex mutex;
    // 1 while a box is on screen in full-screen Direct3D mode; the display
    // back-end reads it. Main thread only.
    int modal_box_open = 0;
};

// Appends one entry (time stamp, category, text, empty line). Texts are
// Shift_JIS bytes. Silently does nothing when the save folder is missing.
void write_error_log(ErrorLog& log, std::string_view category, std::string_view text);

// The "modal_box_open" flag the display back-end reads.
inline bool modal_box_open(const ErrorLog& log) {
    return log.modal_box_open != 0;
}

}  // namespace tarv
