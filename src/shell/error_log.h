// The error log "<install folder>\save\tarv_error.log" and the message boxes.
// write_error_log is safe to call from any thread.
#pragma once

#include <filesystem>
#include <mutex>
#include <string_view>

namespace tarv {

struct Engine;
class Trace;

struct ErrorLog {
    std::filesystem::path install_folder;  // the log lives in install_folder/save/
    Trace* trace = nullptr;                // every entry also goes here when set
    std::mutex mutex;
};

// Appends one entry (time stamp, category, text, empty line). Texts are
// Shift_JIS bytes. Silently does nothing when the save folder is missing.
void write_error_log(ErrorLog& log, std::string_view category, std::string_view text);

// Modal boxes owned by the main window; both also log (title as category).
void show_message(Engine& engine, std::string_view text, std::string_view title);
void show_message_info(Engine& engine, std::string_view text, std::string_view title);
// The quit question; true when the player chose OK. Not logged.
bool confirm_exit(Engine& engine);

}  // namespace tarv
