// The message boxes of the main window.
#include "runtime/error_log.h"

#include <string>

#include "common/sjis.h"
#include "common/text_encoding.h"
#include "common/trace.h"
#include "runtime/engine.h"
#include "runtime/engine_words.h"
#include "runtime/diagnostics.h"

namespace tarv {

namespace {

const char* box_kind(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::warning:
            return "warning";
        case BoxIcon::info:
            return "info";
        case BoxIcon::question:
            return "question";
        case BoxIcon::error:
            return "error";
    }
    return "warning";
}

const char* answer_name(BoxAnswer answer) {
    switch (answer) {
        case BoxAnswer::ok:
            return "ok";
        case BoxAnswer::cancel:
            return "cancel";
        case BoxAnswer::yes:
            return "yes";
        case BoxAnswer::no:
            return "no";
    }
    return "ok";
}

}  // namespace

BoxAnswer show_box(Engine& engine, BoxIcon icon, BoxButtons buttons, std::string_view title,
                   std::string_view text, BoxLine line) {
    const std::string title8 = utf8_from_game(engine.text.encoding, title);
    const std::string text8 = utf8_from_game(engine.text.encoding, text);
    // Told before the box is up, so a box hidden behind other windows (or
    // answered unseen in a headless run) still leaves its line.
    if (line == BoxLine::own) report_message_box(engine, box_kind(icon), title8, text8);
    // The cursor is shown for the box and left visible afterwards; scripts
    // hide it again with their cursor command.
    engine.platform.show_cursor(true);
    const Settings& settings = engine.shell.settings;
    if (settings.window_mode == 1 && settings.d3d_flag != 0) engine.error_log.modal_box_open = 1;
    const BoxAnswer answer =
        engine.shell.english
            ? engine.platform.message_box(icon, buttons, english_words(title8), english_words(text8))
            : engine.platform.message_box(icon, buttons, title8, text8);
    engine.error_log.modal_box_open = 0;
    engine.trace.box(box_kind(icon), title8, text8, answer_name(answer));
    return answer;
}

void show_message(Engine& engine, std::string_view text, std::string_view title, BoxLine line) {
    show_box(engine, BoxIcon::warning, BoxButtons::ok, title, text, line);
    write_error_log(engine.error_log, title, text);
}

void show_message_info(Engine& engine, std::string_view text, std::string_view title) {
    show_box(engine, BoxIcon::info, BoxButtons::ok, title, text);
    write_error_log(engine.error_log, title, text);
}

bool confirm_exit(Engine& engine) {
    const std::string& game_title = engine.shell.identity.game_title;
    const std::string text = game_title + sjis("を終了します");
    engine.platform.raise_window();
    return show_box(engine, BoxIcon::question, BoxButtons::ok_cancel, game_title, text) ==
           BoxAnswer::ok;
}

}  // namespace tarv
