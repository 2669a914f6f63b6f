// Reading assembly source text: identifiers, trimming, comments, operand
// lists, integer literals, little-endian output and the embeds of string
// records. The lexing level shared by the assembler's passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::asm_text {

bool is_ident_start(char c);
bool is_ident_char(char c);
bool is_space(char c);
std::string_view trim(std::string_view s);
bool is_identifier(std::string_view s);
// Index just past the closing quote of the string literal opening at s[i],
// or npos when it is not closed.
size_t skip_string(std::string_view s, size_t i);
// Cuts the comment (from ';' outside a string literal) off a line.
std::string_view strip_comment(std::string_view line);
// Splits operands at commas outside string literals. An empty operand text
// gives no operands.
std::vector<std::string_view> split_operands(std::string_view s);
// Integer literal: decimal, 0x hex or 0b binary, with an optional sign.
std::optional<int64_t> parse_integer(std::string_view s);
void put_le(std::string& out, uint64_t v, int bytes);
int hex_digit(char c);
// One embed `{...}` (the text between the braces) as record bytes.
bool encode_embed(std::string_view inner, std::string& out, std::string& error);

}  // namespace tarv::asm_text
