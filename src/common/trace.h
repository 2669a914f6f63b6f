// The run trace: JSON Lines, UTF-8, one event per line, written when a trace
// file was asked for on the command line. Tests and tools read it.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace tarv {

class Trace {
  public:
    Trace() = default;
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // "-" writes to standard output. False when the file cannot be opened.
    bool open(const std::string& path);
    bool is_open() const { return file_ != nullptr; }

    // Texts are UTF-8 here; callers convert Shift_JIS first.
    void box(std::string_view kind, std::string_view title, std::string_view text,
             std::string_view answer);
    void title(std::string_view text);
    void log(std::string_view category, std::string_view text);
    // A request to open a file or address with the desktop (never acted on
    // in headless runs): the file and working folder as the script gave them.
    void shell(std::string_view file, std::string_view dir);
    void exit(int code, long long frames, long long time_ms);
    // Any other event: `fields_json` is the rest of the object, e.g. "\"n\":1".
    void event(std::string_view ev, std::string_view fields_json);

  private:
    void write_line(const std::string& line);
    std::FILE* file_ = nullptr;
    bool owns_file_ = false;
    std::mutex mutex_;
};

// JSON string literal (with quotes) of a UTF-8 text.
std::string json_quote(std::string_view utf8);

}  // namespace tarv
