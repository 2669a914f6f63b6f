/*
 * Lexes assembly source text and encodes the bodies of string literals into record bytes.
 * skip_string is shared by strip_comment and split_operands, so a ';' or ',' inside quotes stays
 * part of the text. encode_string_literal collects plain text as UTF-8 and converts it to
 * Shift_JIS in one batch before each raw \xHH byte or embed, so output keeps source order. It also
 * rejects text that does not convert back unchanged. Embeds go through encode_embed, which writes
 * a code byte, little-endian fields through put_le, and four ASCII variable digits.
 */
#include "asm/assembler_text.h"

#include <charconv>
#include <cstring>

#include "asm/assembler.h"
#include "common/sjis.h"

namespace tarv {
namespace asm_text {

// Only ASCII letters and underscore qualify, so any byte of a Shift_JIS or UTF-8 character ends an
// identifier.
bool is_ident_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool is_ident_char(char c) {
    return is_ident_start(c) || (c >= '0' && c <= '9');
}
// '\r' counts as space so lines from CRLF text trim cleanly; '\n' does not count.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// The loop checks s[0] again with the wider is_ident_char, which is harmless since is_ident_start
// already accepted it.
bool is_identifier(std::string_view s) {
    if (s.empty() || !is_ident_start(s[0])) return false;
    for (char c : s) {
        if (!is_ident_char(c)) return false;
    }
    return true;
}

// Index just past the closing quote of the string literal opening at s[i],
// or npos when it is not closed.
size_t skip_string(std::string_view s, size_t i) {
    // A backslash skips the following character, so \" does not close the literal. For the six
    // characters "a\"b", starting at i=0, the result is 6.
    for (++i; i < s.size(); ++i) {
        if (s[i] == '\\') {
            ++i;
        } else if (s[i] == '"') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// Cuts the comment (from ';' outside a string literal) off a line.
std::string_view strip_comment(std::string_view line) {
    for (size_t i = 0; i < line.size();) {
        if (line[i] == '"') {
            i = skip_string(line, i);
            // An unclosed literal keeps the whole rest of the line, so a ';' after an open quote
            // is never cut as a comment.
            if (i == std::string_view::npos) return line;
        } else if (line[i] == ';') {
            return line.substr(0, i);
        } else {
            ++i;
        }
    }
    return line;
}

// Splits operands at commas outside string literals. An empty operand text
// gives no operands.
std::vector<std::string_view> split_operands(std::string_view s) {
    std::vector<std::string_view> parts;
    s = trim(s);
    if (s.empty()) return parts;
    size_t start = 0;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '"') {
            i = skip_string(s, i);
            // After an unclosed quote, the rest of the text becomes the last operand.
            if (i == std::string_view::npos) break;
        } else if (s[i] == ',') {
            // For example, 1, "a,b" , x gives three operands: 1, "a,b" and x.
            parts.push_back(trim(s.substr(start, i - start)));
            start = ++i;
        } else {
            ++i;
        }
    }
    parts.push_back(trim(s.substr(start)));
    return parts;
}

// Integer literal: decimal, 0x hex or 0b binary, with an optional sign.
std::optional<int64_t> parse_integer(std::string_view s) {
    s = trim(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // The size > 2 test leaves a bare "0x" or "0b" in base 10, where from_chars stops after the 0
    // and the end check rejects it. "-0x10" gives -16.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'b' || s[1] == 'B')) {
        base = 2;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    // from_chars on an unsigned value accepts no sign of its own, so "--5" or "-+5" fails.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // Capping the magnitude at 2^40 keeps the negation inside int64_t; callers apply their own
    // narrower ranges.
    if (ec != std::errc() || end != s.data() + s.size() || v > (uint64_t{1} << 40)) {
        return std::nullopt;
    }
    return negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

// Writes the low byte first. For example, v=0x1234 with bytes=2 appends 0x34 then 0x12.
void put_le(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One embed `{...}` (the text between the braces) as record bytes.
bool encode_embed(std::string_view inner, std::string& out, std::string& error) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Running i up to inner.size() always pushes a final part, so parts has at least one entry
    // even for "{}" and parts[0] is safe to read.
    for (size_t i = 0; i <= inner.size(); ++i) {
        if (i == inner.size() || inner[i] == ',') {
            parts.push_back(trim(inner.substr(start, i - start)));
            start = i + 1;
        }
    }
    const std::string_view what = parts[0];
    std::string digits;
    const bool pop = what == "pop";
    if (!pop) {
        const std::string_view num = what.empty() ? what : what.substr(1);
        // Accepts 'v' followed by one to four decimal digits; "v", "v12345" and "x1" are all
        // rejected.
        bool digits_ok = !what.empty() && what[0] == 'v' && !num.empty() && num.size() <= 4;
        for (char c : num) digits_ok = digits_ok && c >= '0' && c <= '9';
        if (!digits_ok) {
            error = "bad embed '{" + std::string(inner) +
                    "}': expected {vNNNN} (variable 0-9999) or {pop}, optionally followed by "
                    ",width[,full]";
            return false;
        }
        // Pads to four digits, so "v7" becomes "0007".
        digits = std::string(4 - num.size(), '0') + std::string(num);
    }
    if (parts.size() == 1) {
        if (pop) {
            // Without width fields, {pop} is the single byte 0x09 and {vN} is 0x07 followed by the
            // four digits.
            out += '\x09';
        } else {
            out += '\x07';
            out += digits;
        }
        return true;
    }
    if (parts.size() > 4) {
        error = "bad embed '{" + std::string(inner) + "}': at most width, flag and filler follow";
        return false;
    }
    // Fields that are not given stay 0, so "{v1,8}" has flag 0 and filler 0.
    int64_t fields[3] = {0, 0, 0};  // width, flag, filler
    for (size_t k = 1; k < parts.size(); ++k) {
        std::optional<int64_t> v;
        // "full" is shorthand for flag 1, and only in the flag position.
        if (k == 2 && parts[k] == "full")
            v = 1;
        else
            v = parse_integer(parts[k]);
        // The filler is unsigned 0..UINT32_MAX, while width and flag are signed 32-bit. A negative
        // value goes through uint64_t, so put_le stores its low four bytes in two's complement.
        const int64_t lo = k == 3 ? 0 : INT32_MIN;
        const int64_t hi = k == 3 ? UINT32_MAX : INT32_MAX;
        if (!v || *v < lo || *v > hi) {
            error = "bad embed '{" + std::string(inner) + "}': '" + std::string(parts[k]) +
                    "' is not a " +
                    (k == 1   ? "width"
                     : k == 2 ? "flag (a number or full)"
                              : "filler") +
                    " that fits 32 bits";
            return false;
        }
        fields[k - 1] = *v;
    }
    // Field order on output is width, filler, flag, unlike source order. For example, {v12,3}
    // gives 08, 03 00 00 00, 00 00 00 00, 00 00 00 00, "0012": 17 bytes. A pop embed has no digits
    // and takes 13 bytes.
    out += pop ? '\x0A' : '\x08';
    put_le(out, static_cast<uint64_t>(fields[0]), 4);
    put_le(out, static_cast<uint64_t>(fields[2]), 4);
    put_le(out, static_cast<uint64_t>(fields[1]), 4);
    out += digits;
    return true;
}

}  // namespace asm_text

using namespace asm_text;

std::optional<std::string> encode_string_literal(std::string_view body, std::string& error) {
    std::string out;
    std::string text;  // UTF-8 waiting for conversion
    // Converts the pending UTF-8 to Shift_JIS and converts it back; any difference means some
    // character was lost, which is reported as an error.
    auto flush = [&]() {
        if (text.empty()) return true;
        std::string sjis_text = sjis_from_utf8(text);
        if (utf8_from_sjis(sjis_text) != text) {
            error = "text \"" + text + "\" holds characters that Shift_JIS cannot hold";
            return false;
        }
        out += sjis_text;
        text.clear();
        return true;
    };
    for (size_t i = 0; i < body.size();) {
        const char c = body[i];
        if (c == '\\') {
            if (i + 1 >= body.size()) {
                error = "string ends inside an escape";
                return std::nullopt;
            }
            const char n = body[i + 1];
            // Escaped characters join the pending text, so they are converted together with their
            // neighbours rather than written raw.
            if (n == '\\' || n == '"' || n == '{' || n == '}') {
                text += n;
                i += 2;
            } else if (n == 'x' && i + 3 < body.size() && hex_digit(body[i + 2]) >= 0 &&
                       hex_digit(body[i + 3]) >= 0) {
                // Flushing first keeps earlier text ahead of the raw byte in the output.
                if (!flush()) return std::nullopt;
                out += static_cast<char>(hex_digit(body[i + 2]) * 16 + hex_digit(body[i + 3]));
                i += 4;
            } else {
                error =
                    "unknown escape '\\" + std::string(1, n) + "' (known: \\\\ \\\" \\{ \\} \\xHH)";
                return std::nullopt;
            }
        } else if (c == '{') {
            // The first '}' closes the embed, so an embed's text can never contain '}'.
            const size_t close = body.find('}', i);
            if (close == std::string_view::npos) {
                error = "embed '{' without closing '}' (write \\{ for the character)";
                return std::nullopt;
            }
            if (!flush() || !encode_embed(body.substr(i + 1, close - i - 1), out, error)) {
                return std::nullopt;
            }
            i = close + 1;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            error = "control character in a string (write it as \\xHH)";
            return std::nullopt;
        } else {
            text += c;
            ++i;
        }
    }
    // Converts text left after the last escape or embed.
    if (!flush()) return std::nullopt;
    return out;
}

}  // namespace tarv
