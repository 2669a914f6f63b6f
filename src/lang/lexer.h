// Splits one source file of the script language into tokens, each with its
// line and column (columns count bytes from 1).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lang/ast.h"

namespace tarv::lang {

struct Token {
    enum class Kind : uint8_t { Ident, Int, Real, String, Punct, End, Bad };
    Kind kind = Kind::End;
    std::string text;  // the token as written; a string's body without the quotes
    SourcePos pos;
};

// The whole file as tokens, ending with an End token. A character the
// language has no use for, an unclosed string or comment gives a Bad token
// whose text says what is wrong.
std::vector<Token> tokenize(std::string_view source, int file);

}  // namespace tarv::lang
