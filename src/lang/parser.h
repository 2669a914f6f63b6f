// Reads the script language into a syntax tree. Declarations are taken in
// source order: a variable's or constant's name is known from its
// declaration on; labels may be used before they are defined (the emitter
// resolves them). #include reads another file in place.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lang/ast.h"

namespace tarv::lang {

struct Diagnostic {
    SourcePos pos;
    std::string text;
};

// Reads a source file by the path an #include or the command line gives;
// nothing when it cannot be read.
using SourceLoader = std::function<std::optional<std::string>(const std::string& path)>;

struct ParseState {
    SourceLoader load;
    bool utf8_strings = false;  // string literals stay UTF-8 (a UTF-8 game)
    std::vector<std::string> files;  // paths, by file index
    std::vector<std::string> texts;  // their contents, for messages
    std::map<std::string, int32_t> vars;  // declared names -> variable ids
    std::map<std::string, Expr> consts;
    std::vector<Diagnostic> errors;
};

// Parses the file at `path` (loading it through state.load) and appends its
// statements to `out`. `from` is where it was included, for a message when
// it cannot be read.
void parse_file(ParseState& state, const std::string& path, Block& out,
                const SourcePos* from = nullptr, int depth = 0);

// A word the language keeps for itself (no variable, constant or label
// may take it).
bool is_keyword(std::string_view word);

// A string literal's body (as written, without the quotes) as record bytes;
// nothing after adding a diagnostic at `pos`.
std::optional<std::string> encode_literal(ParseState& state, const std::string& body,
                                          SourcePos pos);

}  // namespace tarv::lang
