// The error log file: time-stamped entries appended under the save folder.
#include "common/error_log.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <system_error>

#include "common/ascii_case.h"
#include "common/sjis.h"
#include "common/trace.h"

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

// One line on standard error: "tarv: log: [category] text", the text's
// line breaks shown as " / ".
void echo_entry(std::string_view category, std::string_view text) {
    std::string line = "tarv: log: [" + utf8_from_sjis(category) + "] ";
    for (char c : utf8_from_sjis(text)) {
        if (c == '\n')
            line += " / ";
        else
            line += c;
    }
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

}  // namespace

void write_error_log(ErrorLog& log, std::string_view category, std::string_view text) {
    if (log.trace) log.trace->log(utf8_from_sjis(category), utf8_from_sjis(text));
    if (log.echo) echo_entry(category, text);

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

}  // namespace tarv
