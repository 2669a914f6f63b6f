/*
 * Gathers drawn text pieces into lines and hands each finished line to every sink. piece either
 * extends the pending line or flushes it and starts a new one. tick and flush end a pending line,
 * and skips filters scripts by their folder-less, extension-less name.
 */
#include "runtime/text_hook.h"

#include "common/ascii_case.h"
#include "common/trace.h"

namespace tarv {
namespace {

// "Menu.o" and "menu" name the same script.
std::string_view script_stem(std::string_view name) {
    if (auto slash = name.find_last_of("/\\"); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    // Requiring dot > 0 means a name such as ".menu" keeps its leading dot.
    if (auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0)
        name = name.substr(0, dot);
    return name;
}

}  // namespace

// Empty entries are dropped, so "menu,,System.o" yields "menu" and "System".
void TextHook::set_skip_list(std::string_view list) {
    skip_.clear();
    while (!list.empty()) {
        const size_t comma = list.find(',');
        std::string_view name = list.substr(0, comma);
        if (!name.empty()) skip_.emplace_back(script_stem(name));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
}

bool TextHook::skips(std::string_view script) const {
    const std::string_view stem = script_stem(script);
    for (const std::string& s : skip_) {
        if (equal_folded(s, stem)) return true;
    }
    return false;
}

bool TextHook::joins(const HookedPiece& p) const {
    const HookedLine& a = line_.line;
    const HookedLine& b = p.line;
    if (b.frame != a.frame || b.script != a.script || p.vertical != line_.vertical) return false;
    // A piece drawn before the last piece, or more than 500 ms after it, never joins. With the
    // last piece at 1000, a piece at 1501 starts a new line.
    if (b.time - last_ms_ > kJoinWindowMs || b.time < last_ms_) return false;
    if (b.x == a.x && b.y == a.y && b.text.compare(0, a.text.size(), a.text) == 0) return true;
    return b.x == line_.end_x && b.y == line_.end_y;
}

void TextHook::piece(const HookedPiece& p) {
    if (p.line.text.empty()) return;
    if (pending_ && joins(p)) {
        HookedLine& a = line_.line;
        // A redraw from the same start replaces the text rather than appending, so "Hel" then
        // "Hello" gives "Hello", not "HelHello".
        if (p.line.x == a.x && p.line.y == a.y && p.line.text.compare(0, a.text.size(), a.text) == 0)
            a.text = p.line.text;  // the same start drawn again, perhaps longer
        else
            a.text += p.line.text;
        line_.end_x = p.end_x;
        line_.end_y = p.end_y;
    } else {
        // The gathered line is sent to the sinks before line_ is overwritten.
        flush();
        line_ = p;
        pending_ = true;
    }
    // The join window is measured from the latest piece, not from the line's first piece.
    last_ms_ = p.line.time;
}

void TextHook::tick(long long now_ms) {
    if (pending_ && now_ms - last_ms_ > kJoinWindowMs) flush();
}

void TextHook::flush() {
    if (!pending_) return;
    pending_ = false;
    for (const Sink& sink : sinks_) sink(line_.line);
}

std::string hooked_line_fields(const HookedLine& line) {
    return "\"text\":" + json_quote(line.text) + ",\"script\":" + json_quote(line.script) +
           ",\"offset\":" + std::to_string(line.offset) + ",\"frame\":" +
           std::to_string(line.frame) + ",\"x\":" + std::to_string(line.x) +
           ",\"y\":" + std::to_string(line.y) + ",\"time\":" + std::to_string(line.time);
}

}  // namespace tarv
