/*
 * Turns one source file into tokens in a single forward scan, tracking the current line number and
 * the byte offset where that line starts, so that each token gets its line and a 1-based byte
 * column. Spaces, tabs, carriage returns and both kinds of comment are skipped. Identifiers,
 * numbers, strings and punctuation become tokens, and any other character becomes a Bad token
 * carrying a message, after which scanning goes on. An unclosed block comment ends the scan. After
 * the loop an End token is always appended at the position where scanning stopped.
 */
#include "lang/lexer.h"

#include <cctype>

namespace tarv::lang {
namespace {

// The cast keeps bytes above 0x7F, such as those of UTF-8 characters, from reaching std::isalpha
// as negative values, which it does not accept.
bool ident_start(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool ident_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Two-character operators first, so that "<=" is not read as "<" and "=".
constexpr std::string_view kPunct2[] = {"==", "!=", "<=", ">=", "<<", ">>", "&&",
                                        "||", "+=", "-=", "++", "--"};
// The backslash is a one-character operator: the parser reads it as integer division.
constexpr std::string_view kPunct1 = "+-*/%\\<>&|^=()[]{},;:@.#";

}  // namespace

std::vector<Token> tokenize(std::string_view src, int file) {
    std::vector<Token> out;
    out.reserve(src.size() / 4 + 16);
    int line = 1;
    size_t line_start = 0;
    size_t i = 0;
    // The column is counted from line_start, so it is right only for positions on the line being
    // scanned.
    auto pos_at = [&](size_t at) { return SourcePos{file, line, int(at - line_start) + 1}; };
    auto bad = [&](size_t at, std::string why) {
        out.push_back({Token::Kind::Bad, std::move(why), pos_at(at)});
    };
    while (i < src.size()) {
        const char c = src[i];
        if (c == '\n') {
            ++line;
            // line_start points at the byte after the newline, so the next line's first character
            // gets column 1.
            line_start = ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // A line comment stops at the newline without taking it, so the newline branch above still
        // counts the line.
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
            while (i < src.size() && src[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            const size_t start = i;
            // The position is taken before the loop because the loop moves line and line_start on,
            // and pos_at would then place the error wrongly.
            const SourcePos p = pos_at(i);
            i += 2;
            while (i < src.size() && !(src[i] == '*' && i + 1 < src.size() && src[i + 1] == '/')) {
                // Newlines inside the comment are counted so that tokens after it keep their true
                // line numbers.
                if (src[i] == '\n') {
                    ++line;
                    line_start = i + 1;
                }
                ++i;
            }
            if (i >= src.size()) {
                out.push_back({Token::Kind::Bad, "comment without its closing */", p});
                (void)start;
                break;
            }
            i += 2;
            continue;
        }
        const size_t start = i;
        if (ident_start(c)) {
            while (i < src.size() && ident_char(src[i])) ++i;
            out.push_back({Token::Kind::Ident, std::string(src.substr(start, i - start)),
                           pos_at(start)});
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            bool real = false;
            // After "0x" or "0b" every identifier character is taken without checking its digits.
            // The parser's int_value rejects bad ones later, so "0xZZ" becomes an Int token that
            // fails there.
            if (c == '0' && i + 1 < src.size() && (src[i + 1] == 'x' || src[i + 1] == 'X' ||
                                                   src[i + 1] == 'b' || src[i + 1] == 'B')) {
                i += 2;
                while (i < src.size() && ident_char(src[i])) ++i;
            } else {
                while (i < src.size() && std::isdigit(static_cast<unsigned char>(src[i]))) ++i;
                // A fraction needs a digit after the dot, so "1." gives Int "1" and then the
                // punctuation ".".
                if (i + 1 < src.size() && src[i] == '.' &&
                    std::isdigit(static_cast<unsigned char>(src[i + 1]))) {
                    real = true;
                    ++i;
                    while (i < src.size() && std::isdigit(static_cast<unsigned char>(src[i]))) ++i;
                }
                // An exponent counts only if digits follow. In "2e", i stays on the 'e', and the
                // check below then turns "2e" into a bad number.
                if (i < src.size() && (src[i] == 'e' || src[i] == 'E')) {
                    size_t k = i + 1;
                    if (k < src.size() && (src[k] == '+' || src[k] == '-')) ++k;
                    if (k < src.size() && std::isdigit(static_cast<unsigned char>(src[k]))) {
                        real = true;
                        i = k;
                        while (i < src.size() && std::isdigit(static_cast<unsigned char>(src[i])))
                            ++i;
                    }
                }
                // Letters or an underscore right after the digits make the whole run one Bad
                // token, so "12abc" is not read as 12 followed by an identifier.
                if (i < src.size() && ident_char(src[i])) {
                    while (i < src.size() && ident_char(src[i])) ++i;
                    bad(start, "bad number '" + std::string(src.substr(start, i - start)) + "'");
                    continue;
                }
            }
            out.push_back({real ? Token::Kind::Real : Token::Kind::Int,
                           std::string(src.substr(start, i - start)), pos_at(start)});
            continue;
        }
        if (c == '"') {
            ++i;
            while (i < src.size() && src[i] != '"' && src[i] != '\n') {
                // A backslash skips the next character so that \" does not end the string. It does
                // not skip a newline, so a string cannot span lines.
                i += src[i] == '\\' && i + 1 < src.size() && src[i + 1] != '\n' ? 2 : 1;
            }
            if (i >= src.size() || src[i] != '"') {
                bad(start, "string without its closing quote");
                continue;
            }
            // The body keeps escape sequences as written; the parser encodes them.
            out.push_back({Token::Kind::String, std::string(src.substr(start + 1, i - start - 1)),
                           pos_at(start)});
            ++i;
            continue;
        }
        bool matched = false;
        for (std::string_view p : kPunct2) {
            // Near the end of input, substr gives a shorter view, which simply does not match.
            if (src.substr(i, 2) == p) {
                out.push_back({Token::Kind::Punct, std::string(p), pos_at(start)});
                i += 2;
                matched = true;
                break;
            }
        }
        if (matched) continue;
        if (kPunct1.find(c) != std::string_view::npos) {
            out.push_back({Token::Kind::Punct, std::string(1, c), pos_at(start)});
            ++i;
            continue;
        }
        // One UTF-8 character, whole, in the message.
        size_t len = 1;
        // Continuation bytes (10xxxxxx) are taken along, so one Bad token covers the whole
        // character and i moves past all of it.
        while (start + len < src.size() && (static_cast<unsigned char>(src[start + len]) & 0xC0) == 0x80)
            ++len;
        bad(start, "unexpected character '" + std::string(src.substr(start, len)) + "'");
        i = start + len;
    }
    out.push_back({Token::Kind::End, "", pos_at(i)});
    return out;
}

}  // namespace tarv::lang
