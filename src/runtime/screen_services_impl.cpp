/*
 * Implements the screen's services over one Engine: each method either forwards to the engine's
 * window, message-box and diagnostics functions or reads and writes the shell's settings and input
 * state. current_font returns a reference into the settings, so a caller that assigns it changes
 * the engine's default font until it puts the old name back.
 */
#include "runtime/screen_services_impl.h"

#include "runtime/diagnostics.h"
#include "runtime/engine.h"
#include "runtime/engine_words.h"
#include "runtime/error_log.h"
#include "runtime/window.h"

namespace tarv {

void EngineScreenServices::pump_messages() {
    tarv::pump_messages(engine_);
}

void EngineScreenServices::set_title(std::string_view sjis_title) {
    set_window_title(engine_, sjis_title);
}

void EngineScreenServices::show_message(std::string_view text, std::string_view title) {
    tarv::show_message(engine_, text, title);
}

void EngineScreenServices::report_file(const ScriptPlace& place, std::string_view problem,
                                       std::string_view file_sjis, std::string_view detail) {
    tarv::report_file(engine_, place, problem, file_sjis, detail);
}

std::string& EngineScreenServices::current_font() {
    return engine_.shell.settings.default_font;
}

// Only window_mode 1 counts as full screen; any other value reads as windowed.
bool EngineScreenServices::fullscreen_setting() {
    return engine_.shell.settings.window_mode == 1;
}

void EngineScreenServices::keep_fullscreen_setting(bool fullscreen) {
    engine_.shell.settings.window_mode = fullscreen ? 1 : 0;
}

bool EngineScreenServices::cursor_visible() {
    return engine_.shell.input.cursor_visible;
}

std::string EngineScreenServices::player_words(std::string_view utf8) {
    return tarv::player_words(engine_.shell.english, utf8);
}

}  // namespace tarv
