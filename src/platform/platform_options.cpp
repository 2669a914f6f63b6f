/*
 * Parses the text forms of two command-line options: a comma-separated list of display modes and a
 * scale filter name. Both report failure rather than guessing, so a bad option never yields a
 * partial result.
 */
#include "platform/platform_options.h"

#include <charconv>

namespace tarv {
namespace {

// A decimal number from 1 to 65535 at the front of `text`, consumed.
bool take_number(std::string_view& text, int& value) {
    const char* end = text.data() + text.size();
    auto [next, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || next == text.data() || value <= 0 || value > 65535) return false;
    text.remove_prefix(size_t(next - text.data()));
    return true;
}

bool take_char(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

// Modes are gathered in a local vector and moved into `out` only at the end, so any failure leaves
// `out` untouched. The empty string fails at the first number, and so does a trailing comma such
// as "800x600,".
bool parse_display_modes(std::string_view text, std::vector<DisplayMode>& out) {
    std::vector<DisplayMode> modes;
    while (true) {
        DisplayMode m;
        if (!take_number(text, m.width) || !take_char(text, 'x') || !take_number(text, m.height))
            return false;
        // A third "x" must be followed by a valid bit count. Without one, `bits` keeps
        // DisplayMode's default of 32, so "800x600x16,1024x768" gives 16 and then 32.
        if (take_char(text, 'x') && !take_number(text, m.bits)) return false;
        modes.push_back(m);
        if (text.empty()) break;
        if (!take_char(text, ',')) return false;
    }
    out = std::move(modes);
    return true;
}

std::optional<ScaleFilter> parse_scale_filter(std::string_view s) {
    if (s == "nearest") return ScaleFilter::nearest;
    if (s == "linear") return ScaleFilter::linear;
    if (s == "sharp") return ScaleFilter::sharp;
    return std::nullopt;
}

}  // namespace tarv
