// The error log and the message boxes.
#include "shell/error_log.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <system_error>

#include "common/ascii_case.h"
#include "common/sjis.h"
#include "common/trace.h"
#include "engine.h"

namespace fs = std::filesystem;

namespace tarv {

namespace {

// `name` inside `dir` as the disk spells it (the folder was made on a
// case-insensitive system, so "Save" is the same as "save"); `name` itself
// when nothing matches.
fs::path entry_in(const fs::path& dir, std::string_view name) {
    std::error_code ec;
    if (fs::exists(dir / name, ec)) return dir / name;
    for (fs::directory_iterator d(dir, ec), end; !ec && d != end; d.increment(ec)) {
        if (equal_folded(d->path().filename().native(), name)) return d->path();
    }
    return dir / name;
}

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

void write_error_log(ErrorLog& log, std::string_view category, std::string_view text) {
    if (log.trace) log.trace->log(utf8_from_sjis(category), utf8_from_sjis(text));

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d\n", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string entry = stamp;
    entry.append(category);
    entry += '\n';
    entry.append(text);
    entry += "\n\n";

    // One whole entry per locked append: entries from the sound threads and
    // the main thread never mix inside the file.
    std::lock_guard lock(log.mutex);
    std::error_code ec;
    const fs::path save = entry_in(log.install_folder, "save");
    if (!fs::is_directory(save, ec)) return;  // the save folder is never created here
    const fs::path file = entry_in(save, "tarv_error.log");
    std::FILE* f = std::fopen(file.c_str(), "ab");
    if (!f) return;
    std::fwrite(entry.data(), 1, entry.size(), f);
    std::fclose(f);
}

BoxAnswer show_box(Engine& engine, BoxIcon icon, BoxButtons buttons, std::string_view title,
                   std::string_view text) {
    // The cursor is shown for the box and left visible afterwards; scripts
    // hide it again with their cursor command.
    engine.platform.show_cursor(true);
    const Settings& settings = engine.shell.settings;
    if (settings.window_mode == 1 && settings.d3d_flag != 0) engine.error_log.modal_box_open = 1;
    const std::string title8 = utf8_from_sjis(title);
    const std::string text8 = utf8_from_sjis(text);
    const BoxAnswer answer = engine.platform.message_box(icon, buttons, title8, text8);
    engine.error_log.modal_box_open = 0;
    engine.trace.box(box_kind(icon), title8, text8, answer_name(answer));
    return answer;
}

void show_message(Engine& engine, std::string_view text, std::string_view title) {
    show_box(engine, BoxIcon::warning, BoxButtons::ok, title, text);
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
