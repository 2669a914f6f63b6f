/*
 * Walks the settings text line by line, strips comments and blanks, tracks which bracketed heading
 * is current and hands the caller only the lines under the requested one, with their line numbers
 * counted from 1.
 */
#include "common/settings_file.h"

namespace tarv {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

void for_each_settings_line(std::string_view text, std::string_view section,
                            const std::function<void(int, std::string_view)>& line) {
    bool inside = false;
    int number = 0;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view l = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++number;
        // Starting at index 1 leaves a leading '#' or ';' to the whole-line test below; "a=b#c"
        // keeps "#c" because no blank precedes it.
        for (size_t i = 1; i < l.size(); ++i) {
            if ((l[i] == '#' || l[i] == ';') && (l[i - 1] == ' ' || l[i - 1] == '\t')) {
                l = l.substr(0, i);
                break;
            }
        }
        l = trimmed(l);
        if (l.empty() || l[0] == '#' || l[0] == ';') continue;
        if (l.front() == '[') {
            inside = l == section;
            continue;
        }
        if (inside) line(number, l);
    }
}

}  // namespace tarv
