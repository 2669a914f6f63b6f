// The line table written beside an object file ("main.o.lines"): which
// source file and line each piece of the object's code came from, and the
// names the source gave to variables and labels. Fault reports use it to
// name the source line; the decompiler takes names from it; a debugger
// finds code by line through it.
//
// The file is UTF-8 text, one entry a line:
//   tarv-lines 1
//   file INDEX PATH
//   at OFFSET FILE LINE        (offset in hex, rows in ascending offset order)
//   var ID NAME
//   label OFFSET NAME          (offset in hex)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

struct LineTable {
    struct Row {
        uint32_t offset = 0;  // first byte of the code
        uint32_t file = 0;    // index into files
        uint32_t line = 0;    // 1-based
    };
    struct Name {
        std::string name;
        uint32_t value = 0;  // variable id or label offset
    };
    std::vector<std::string> files;
    std::vector<Row> rows;  // ascending offsets
    std::vector<Name> vars;
    std::vector<Name> labels;

    // The row that covers `offset` (the last one at or before it); null
    // when the table has none.
    const Row* row_at(uint32_t offset) const;
    // "main.tsc:12" for the row, the file named by its last path part.
    std::string place(const Row& row) const;
};

std::string format_line_table(const LineTable& table);
// Nothing (and `error` says why, with the line) for text that is no table.
std::optional<LineTable> parse_line_table(std::string_view text, std::string* error = nullptr);

}  // namespace tarv
