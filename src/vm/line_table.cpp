/*
 * Converts a LineTable to and from its text form and answers lookups on it. format_line_table
 * writes the header, then every file, row, variable and label entry in that order, with offsets in
 * uppercase hex of at least four digits. parse_line_table reads those lines back, one entry per
 * line, and stops at the first bad one. row_at relies on rows being sorted by offset, which the
 * parser enforces, and place turns a row into a short file:line string for messages.
 */
#include "vm/line_table.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace tarv {
namespace {

constexpr std::string_view kHeader = "tarv-lines 1";

// Skips leading spaces, reads one unsigned number in `base`, then advances `rest` past its digits.
// It returns false when no digit follows or the value does not fit in 32 bits, as from_chars
// reports. Hex needs no 0x prefix: "001A" gives 26.
bool parse_number(std::string_view& rest, uint32_t& out, int base) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), out, base);
    if (ec != std::errc() || end == rest.data()) return false;
    rest.remove_prefix(size_t(end - rest.data()));
    return true;
}

// Everything after the leading spaces is kept, so a path or name may itself contain spaces.
std::string_view rest_text(std::string_view rest) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return rest;
}

}  // namespace

const LineTable::Row* LineTable::row_at(uint32_t offset) const {
    // upper_bound finds the first row past `offset`, and the row before it is the one covering it.
    // With rows at 0x00, 0x10 and 0x20, offset 0x15 lands on the 0x20 row and so returns the 0x10
    // row. An offset below the first row, or an empty table, gives null.
    auto it = std::upper_bound(rows.begin(), rows.end(), offset,
                               [](uint32_t v, const Row& r) { return v < r.offset; });
    if (it == rows.begin()) return nullptr;
    return &*(it - 1);
}

std::string LineTable::place(const Row& row) const {
    // A file index past the end of files prints as "?" rather than failing.
    std::string name = row.file < files.size() ? files[row.file] : std::string("?");
    // Both separators count, so "src\main.tsc" and "src/main.tsc" both give "main.tsc".
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    return name + ":" + std::to_string(row.line);
}

std::string format_line_table(const LineTable& table) {
    std::string out(kHeader);
    out += '\n';
    char buf[64];
    for (size_t i = 0; i < table.files.size(); ++i) {
        out += "file " + std::to_string(i) + " " + table.files[i] + "\n";
    }
    for (const LineTable::Row& r : table.rows) {
        // %04X pads to four digits but writes wider offsets in full; the parser reads them back in
        // base 16.
        std::snprintf(buf, sizeof buf, "at %04X %u %u\n", unsigned(r.offset), unsigned(r.file),
                      unsigned(r.line));
        out += buf;
    }
    for (const LineTable::Name& n : table.vars) {
        out += "var " + std::to_string(n.value) + " " + n.name + "\n";
    }
    for (const LineTable::Name& n : table.labels) {
        std::snprintf(buf, sizeof buf, "label %04X ", unsigned(n.value));
        out += buf + n.name + "\n";
    }
    return out;
}

std::optional<LineTable> parse_line_table(std::string_view text, std::string* error) {
    LineTable table;
    // Counts every physical line, blank ones included, from 1, so the number in `error` names the
    // line in the text.
    int number = 0;
    auto fail = [&](const char* why) -> std::optional<LineTable> {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    bool header = false;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // With no newline left this is the last line, so the whole remainder is consumed and the
        // loop ends.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++number;
        // Strips a trailing CR so CRLF text parses like LF text.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        // Blank lines may come before the header, but the first non-blank line must be exactly the
        // header.
        if (!header) {
            if (line != kHeader) return fail("not a line table");
            header = true;
            continue;
        }
        const size_t space = line.find(' ');
        const std::string_view key = line.substr(0, space);
        // rest keeps the leading space, which parse_number skips. A key with nothing after it
        // leaves rest empty, so the number read fails.
        std::string_view rest = space == std::string_view::npos ? "" : line.substr(space);
        if (key == "file") {
            uint32_t index = 0;
            // Indices must run 0, 1, 2 in order, so an entry's position in files is the index that
            // rows refer to.
            if (!parse_number(rest, index, 10) || index != table.files.size())
                return fail("file entries must be numbered in order");
            table.files.emplace_back(rest_text(rest));
        } else if (key == "at") {
            LineTable::Row r;
            if (!parse_number(rest, r.offset, 16) || !parse_number(rest, r.file, 10) ||
                !parse_number(rest, r.line, 10))
                return fail("bad 'at' entry");
            // Equal offsets are accepted and only a decrease fails, which keeps row_at's binary
            // search valid.
            if (!table.rows.empty() && table.rows.back().offset > r.offset)
                return fail("'at' entries out of order");
            table.rows.push_back(r);
        } else if (key == "var" || key == "label") {
            LineTable::Name n;
            // Variable ids are decimal and label offsets hex, matching what format_line_table
            // writes.
            if (!parse_number(rest, n.value, key == "var" ? 10 : 16)) return fail("bad name entry");
            n.name = rest_text(rest);
            if (n.name.empty()) return fail("a name entry without a name");
            (key == "var" ? table.vars : table.labels).push_back(std::move(n));
        } else {
            return fail("unknown entry");
        }
    }
    // Text with no non-blank line fails here, with number set to the count of lines read.
    if (!header) return fail("empty");
    return table;
}

}  // namespace tarv
