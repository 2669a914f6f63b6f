// The JSON Lines trace. Every line is written and flushed under a lock, so
// events from the sound threads and the main thread never mix within a line.
#include "common/trace.h"

namespace tarv {

namespace {

// Length of a well-formed UTF-8 sequence at s[i], or 0.
size_t utf8_length_at(std::string_view s, size_t i) {
    // Precondition: i < s.size(). The lead byte fixes the length n, and lo/hi narrow the second
    // byte, so the same check rejects overlong forms (E0, F0), surrogates (ED) and values past
    // U+10FFFF (F4); C0, C1 and F5 up are never leads.
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c == 0xE0)
        n = 3, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC)
        n = 3;
    else if (c == 0xED)
        n = 3, hi = 0x9F;  // no surrogates
    else if (c >= 0xEE && c <= 0xEF)
        n = 3;
    else if (c == 0xF0)
        n = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3)
        n = 4;
    else if (c == 0xF4)
        n = 4, hi = 0x8F;
    else
        return 0;
    // Checked before any continuation byte is read, so a sequence cut off by the end returns 0
    // instead of reading past s.
    if (i + n > s.size()) return 0;
    const auto c1 = static_cast<unsigned char>(s[i + 1]);
    if (c1 < lo || c1 > hi) return 0;
    for (size_t k = 2; k < n; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    }
    return n;
}

}  // namespace

// ASCII bytes are escaped as JSON needs. Each byte that starts no well-formed sequence becomes one
// U+FFFD on its own, so even Shift_JIS bytes handed in by mistake yield a valid string.
std::string json_quote(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x80) {
            // Keep the trace valid UTF-8 whatever the caller handed in.
            const size_t n = utf8_length_at(utf8, i);
            if (n == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(utf8.substr(i, n));
                i += n;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    static const char hex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
    return out;
}

Trace::~Trace() {
    // Only a file opened here is closed; standard output is left open.
    if (file_ && owns_file_) std::fclose(file_);
}

bool Trace::open(const std::string& path) {
    std::lock_guard lock(mutex_);
    // Reopening first closes an earlier owned file; after a failed fopen the trace stays closed
    // and every event is dropped.
    if (file_ && owns_file_) std::fclose(file_);
    file_ = nullptr;
    owns_file_ = false;
    if (path == "-") {
        file_ = stdout;
        return true;
    }
    file_ = std::fopen(path.c_str(), "w");
    owns_file_ = file_ != nullptr;
    return file_ != nullptr;
}

void Trace::write_line(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (!file_) return;
    // Each line is flushed at once, so a reader following the file sees whole events as they
    // happen, and finished lines are out of the process even if it stops without closing the
    // trace.
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

void Trace::box(std::string_view kind, std::string_view title, std::string_view text,
                std::string_view answer) {
    // The is_open check skips building the quoted line when no trace was asked for.
    if (!is_open()) return;
    write_line("{\"ev\":\"box\",\"kind\":" + json_quote(kind) + ",\"title\":" + json_quote(title) +
               ",\"text\":" + json_quote(text) + ",\"answer\":" + json_quote(answer) + "}");
}

void Trace::title(std::string_view text) {
    if (!is_open()) return;
    write_line("{\"ev\":\"title\",\"text\":" + json_quote(text) + "}");
}

void Trace::shell(std::string_view file, std::string_view dir) {
    if (!is_open()) return;
    write_line("{\"ev\":\"shell\",\"file\":" + json_quote(file) + ",\"dir\":" + json_quote(dir) +
               "}");
}

void Trace::log(std::string_view category, std::string_view text) {
    if (!is_open()) return;
    write_line("{\"ev\":\"log\",\"category\":" + json_quote(category) +
               ",\"text\":" + json_quote(text) + "}");
}

void Trace::exit(int code, long long frames, long long time_ms) {
    if (!is_open()) return;
    // The numbers go in unquoted, as JSON numbers.
    write_line("{\"ev\":\"exit\",\"code\":" + std::to_string(code) + ",\"frames\":" +
               std::to_string(frames) + ",\"time\":" + std::to_string(time_ms) + "}");
}

// fields_json is pasted in unchanged, so it must already be valid JSON members; an empty one gives
// just the ev member.
void Trace::event(std::string_view ev, std::string_view fields_json) {
    if (!is_open()) return;
    std::string line = "{\"ev\":" + json_quote(ev);
    if (!fields_json.empty()) {
        line += ',';
        line.append(fields_json);
    }
    line += '}';
    write_line(line);
}

}  // namespace tarv
