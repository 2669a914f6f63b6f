/*
 * Converts game text to and from UTF-8, decodes and encodes single UTF-8 code points strictly, and
 * sorts characters by cell width. decode_utf8 is the only decoder: valid_utf8 walks a text with
 * it, and utf8_from_game uses valid_utf8 to choose between passing a text through and converting
 * it from Shift_JIS. utf8_of_code_point goes the other way, from a code point to its bytes.
 */
#include "common/text_encoding.h"

#include "common/sjis.h"

namespace tarv {

// Precondition: i < s.size(). The lead byte sets how many continuation bytes follow and the
// smallest code point that length may encode, so overlong forms fail the check further down; e.g.
// C0 80 builds cp 0, which is below min 0x80 and so reads as U+FFFD.
uint32_t decode_utf8(std::string_view s, size_t i, size_t& length) {
    length = 1;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return c;
    size_t n = 0;
    uint32_t cp = 0, min = 0;
    if ((c & 0xE0) == 0xC0) {
        n = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 3, cp = c & 0x07, min = 0x10000;
    } else {
        return 0xFFFD;
    }
    if (n >= s.size() - i) return 0xFFFD;  // cut short by the end
    for (size_t k = 1; k <= n; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return 0xFFFD;
        cp = cp << 6 | (t & 0x3F);
    }
    // This rejects overlong forms, values past U+10FFFF and surrogates; length stays 1, so the
    // caller resumes at the very next byte.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    length = n + 1;
    return cp;
}

bool valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        size_t n = 0;
        if (decode_utf8(s, i, n) == 0xFFFD && n == 1) {
            // U+FFFD itself is three bytes long; length 1 means a bad byte.
            return false;
        }
        i += n;
    }
    return true;
}

std::string utf8_of_code_point(uint32_t cp) {
    std::string out;
    // Surrogates and values past U+10FFFF both come out as the three bytes of U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | cp >> 6));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | cp >> 12));
        out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp <= 0x10FFFF) {
        out.push_back(char(0xF0 | cp >> 18));
        out.push_back(char(0x80 | (cp >> 12 & 0x3F)));
        out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out = "\xEF\xBF\xBD";
    }
    return out;
}

std::string utf8_from_game(TextEncoding encoding, std::string_view text) {
    // Text that fails strict UTF-8 is read as Shift_JIS, which is how the engine's own texts get
    // through in UTF-8 mode.
    if (encoding == TextEncoding::utf8 && valid_utf8(text)) return std::string(text);
    return utf8_from_sjis(text);
}

std::string game_from_utf8(TextEncoding encoding, std::string_view utf8) {
    if (encoding == TextEncoding::utf8) return std::string(utf8);
    return sjis_from_utf8(utf8);
}

// Any code point from U+1100 up counts as wide unless it falls in one of the three narrow ranges
// below.
bool is_wide_character(uint32_t cp) {
    if (cp < 0x1100) return false;
    if (cp >= 0x2000 && cp < 0x2E80) return false;
    if (cp >= 0xFF61 && cp <= 0xFFDC) return false;  // half-width forms
    if (cp >= 0xFFE8 && cp <= 0xFFEE) return false;
    return true;
}

}  // namespace tarv
