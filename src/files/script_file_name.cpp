// Joining script file names under their folder without leaving it.
#include "files/script_file_name.h"

#include <vector>

#include "common/sjis.h"

namespace tarv {

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// Absolute names are refused before any splitting, then the bytes are walked once. For example,
// "a\..\b" keeps "a", pops it at "..", keeps "b" and gives "b". "..\x" fails because ".." finds
// nothing to pop, and "a\.." fails at the end because no part is left.
std::optional<std::string> contained_file_name(std::string_view name) {
    if (name.empty() || is_separator(name[0])) return std::nullopt;
    // Any ASCII letter followed by a colon counts as a drive, so "c:x" is refused even with no
    // separator after the colon.
    if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return std::nullopt;
    // Split at separators; a Shift_JIS lead byte keeps its trail byte (which
    // may be 0x5C) inside the part.
    std::vector<std::string> parts;
    std::string cur;
    auto finish_part = [&]() -> bool {
        if (cur == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!cur.empty() && cur != ".") {
            parts.push_back(cur);
        }
        cur.clear();
        return true;
    };
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // A lead byte that is the very last byte has no trail byte, so it is added as an ordinary
        // byte.
        if (is_sjis_lead(c) && i + 1 < name.size()) {
            cur += name[i];
            cur += name[++i];
        } else if (is_separator(name[i])) {
            if (!finish_part()) return std::nullopt;
        } else {
            cur += name[i];
        }
    }
    if (!finish_part() || parts.empty()) return std::nullopt;
    std::string joined;
    for (const std::string& p : parts) {
        // Both separators come out as backslashes, so "a/b" gives "a\b". A doubled separator
        // leaves no empty part, because finish_part drops empty parts.
        if (!joined.empty()) joined += '\\';
        joined += p;
    }
    return joined;
}

std::string script_path_text(const std::filesystem::path& folder) {
    std::string text = sjis_from_utf8(folder.string());
    for (char& c : text) {
        if (c == '/') c = '\\';  // never a Shift_JIS trail byte
    }
    return text;
}

std::optional<std::filesystem::path> script_file_path(PathResolver& resolver,
                                                      const std::filesystem::path& folder,
                                                      std::string_view sjis_name) {
    std::string own = script_path_text(folder);
    // The trailing backslash makes the prefix match stop at a whole folder part. A folder "x\game"
    // becomes "x\game\", which does not strip anything from "x\games\s".
    if (!own.empty() && own.back() != '\\') own += '\\';
    // If the name equals the folder text, or the folder text is one character or shorter, the name
    // is left whole for contained_file_name to judge.
    if (own.size() > 1 && sjis_name.size() > own.size() && sjis_name.starts_with(own))
        sjis_name.remove_prefix(own.size());
    const auto name = contained_file_name(sjis_name);
    if (!name) return std::nullopt;
    return resolver.resolve_for_write(folder, *name);
}

}  // namespace tarv
