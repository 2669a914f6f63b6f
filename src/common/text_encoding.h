// How a game's strings are encoded: Shift_JIS (every game made for the
// engine) or UTF-8 (translations that need characters Shift_JIS lacks; the
// game says so in gamestr.txt or the player with --text-encoding). The
// engine's own texts stay Shift_JIS in either mode; in UTF-8 mode a text
// that is not valid UTF-8 is therefore read as Shift_JIS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

enum class TextEncoding : uint8_t { shift_jis, utf8 };

// Strict UTF-8: well-formed shortest sequences, no surrogates, nothing
// above U+10FFFF.
bool valid_utf8(std::string_view s);

// The code point starting at s[i] and its length in bytes. A byte that
// starts no well-formed sequence (or one cut short by the end) reads as
// U+FFFD of length 1.
uint32_t decode_utf8(std::string_view s, size_t i, size_t& length);
std::string utf8_of_code_point(uint32_t cp);

// Game text to UTF-8 and back. In UTF-8 mode valid UTF-8 passes unchanged
// and anything else is converted from Shift_JIS.
std::string utf8_from_game(TextEncoding encoding, std::string_view text);
std::string game_from_utf8(TextEncoding encoding, std::string_view utf8);

// True for characters drawn a full cell wide in UTF-8 mode: the East Asian
// scripts, their punctuation and the full-width forms (U+1100 and up, but
// for general punctuation, letter-like symbols and arrows below U+2E80).
bool is_wide_character(uint32_t cp);

}  // namespace tarv
