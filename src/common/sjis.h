// Shift_JIS (code page 932) <-> UTF-8. Inside the engine every text is
// Shift_JIS bytes; conversion happens only at the platform boundary.
#pragma once

#include <string>
#include <string_view>

namespace tarv {

// Invalid sequences are replaced (never fail, never throw).
std::string utf8_from_sjis(std::string_view sjis);
std::string sjis_from_utf8(std::string_view utf8);

// Shift_JIS bytes of a UTF-8 literal; used for the engine's own Japanese
// texts, which the sources hold in UTF-8.
inline std::string sjis(std::string_view utf8) { return sjis_from_utf8(utf8); }

// True for a Shift_JIS lead byte (0x81-0x9F, 0xE0-0xFC).
inline bool is_sjis_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace tarv
