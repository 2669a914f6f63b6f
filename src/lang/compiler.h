// The compiler of the script language: source files in, an object image
// and its line table out, or every error found in one run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lang/parser.h"
#include "vm/line_table.h"

namespace tarv::lang {

struct CompileOptions {
    // Strings keep their UTF-8 bytes instead of becoming Shift_JIS.
    bool utf8_strings = false;
};

struct CompileResult {
    std::vector<uint8_t> image;  // empty when there are errors
    LineTable lines;
    std::vector<Diagnostic> errors;  // in file and line order
    std::vector<std::string> files;  // paths by file index
    std::vector<std::string> texts;  // the files' contents
    bool ok() const { return errors.empty(); }
};

// Compiles the files in order, as if each were included after the one
// before.
CompileResult compile(const std::vector<std::string>& paths, const SourceLoader& load,
                      const CompileOptions& options = {});
// One source text under the name `name`; #include reads nothing else.
CompileResult compile_text(std::string_view text, const std::string& name = "main.tsc",
                           const CompileOptions& options = {});

// Every error as "FILE:LINE:COLUMN: error: TEXT", the source line and a
// caret under the column.
std::string format_errors(const CompileResult& result);

}  // namespace tarv::lang
