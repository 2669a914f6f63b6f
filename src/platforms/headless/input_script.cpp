/*
 * Turns a headless run's timed input text into a list of events. Lines are walked one at a time,
 * and blank lines and '#' lines are skipped. Each other line is split with next_word into a
 * millisecond time, a verb and the verb's words, which fill one ScriptedInput through parse_line.
 * The first bad line stops the parse with a numbered message. Otherwise the events are
 * stable-sorted by time.
 */
#include "platforms/headless/input_script.h"

#include <algorithm>
#include <charconv>

namespace tarv {

namespace {

// Splits off the next blank-separated word of `rest`.
std::string_view next_word(std::string_view& rest) {
    // Leading blanks and tabs are skipped. If nothing else is left, rest is emptied and an empty
    // word is returned, which every caller treats as missing.
    size_t b = rest.find_first_not_of(" \t");
    if (b == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(b);
    size_t e = rest.find_first_of(" \t");
    std::string_view word = rest.substr(0, e);
    // rest keeps the separator after the word, and the next call skips it; e.g. "  10 move 5"
    // gives "10" and leaves " move 5".
    rest.remove_prefix(e == std::string_view::npos ? rest.size() : e);
    return word;
}

template <typename T>
bool to_number(std::string_view s, T& value) {
    // from_chars does not take a leading '+', so it is dropped here; a '-' still fails for the
    // unsigned time.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole word must be consumed and non-empty: "12x", "" and a lone "+" all fail, as does a
    // value out of T's range.
    return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

bool to_button(std::string_view s, MouseButton& button) {
    if (s == "left")
        button = MouseButton::left;
    else if (s == "right")
        button = MouseButton::right;
    else if (s == "middle")
        button = MouseButton::middle;
    else
        return false;
    return true;
}

// Parses one non-empty line; an error message on failure.
std::string parse_line(std::string_view line, ScriptedInput& in) {
    using T = PlatformEvent::Type;
    std::string_view rest = line;
    std::string_view time = next_word(rest);
    if (!to_number(time, in.time_ms)) return "bad time \"" + std::string(time) + "\"";
    std::string_view verb = next_word(rest);
    PlatformEvent& ev = in.event;
    if (verb == "move") {
        ev.type = T::mouse_move;
        if (!to_number(next_word(rest), ev.x) || !to_number(next_word(rest), ev.y))
            return "move needs X Y";
    } else if (verb == "down" || verb == "up") {
        ev.type = verb == "down" ? T::mouse_down : T::mouse_up;
        if (!to_button(next_word(rest), ev.button)) return "button must be left, right or middle";
    } else if (verb == "wheel" || verb == "hwheel") {
        ev.type = verb == "wheel" ? T::wheel : T::hwheel;
        if (!to_number(next_word(rest), ev.delta)) return std::string(verb) + " needs a number";
    } else if (verb == "key") {
        // The range is checked after parsing, so "300" parses but is still refused.
        if (!to_number(next_word(rest), ev.vk) || ev.vk < 0 || ev.vk > 255)
            return "key needs a virtual-key code 0..255";
        std::string_view dir = next_word(rest);
        if (dir == "down")
            ev.type = T::key_down;
        else if (dir == "up")
            ev.type = T::key_up;
        else
            return "key needs down or up";
    } else if (verb == "text") {
        ev.type = T::text;
        // Everything after one separator is the text, spaces included.
        if (!rest.empty()) rest.remove_prefix(1);
        // Only one separator is dropped: "5 text  hi" gives " hi". The early return skips the
        // extra-words check, so text may hold any words.
        ev.utf8 = std::string(rest);
        return {};
    } else if (verb == "close") {
        ev.type = T::close_request;
    } else {
        return "unknown event \"" + std::string(verb) + "\"";
    }
    if (!next_word(rest).empty()) return "extra words at the end";
    return {};
}

}  // namespace

bool parse_input_script(std::string_view text, std::vector<ScriptedInput>& out,
                        std::string& error) {
    std::vector<ScriptedInput> events;
    int number = 0;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        // Counted before skipping, so error numbers match file lines even with blank and '#'
        // lines; the '\r' of CRLF files is cut next.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        ScriptedInput in;
        if (std::string msg = parse_line(line, in); !msg.empty()) {
            error = "line " + std::to_string(number) + ": " + msg;
            // out is left untouched on failure, since events are gathered in a local vector first.
            return false;
        }
        events.push_back(std::move(in));
    }
    std::stable_sort(
        events.begin(), events.end(),
        [](const ScriptedInput& a, const ScriptedInput& b) { return a.time_ms < b.time_ms; });
    out = std::move(events);
    return true;
}

}  // namespace tarv
