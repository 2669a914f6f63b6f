// State of the text renderer: the last font name asked for by font
// selection, the seven text options, the font library (opened on first use
// from the platform's font list) and the glyph cache. The current font name
// itself is kept with the settings (ScreenServices::current_font).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "common/text_encoding.h"

namespace tarv {

class FontLibrary;
struct GlyphCache;

struct TextState {
    TextState();
    ~TextState();
    TextState(const TextState&) = delete;
    TextState& operator=(const TextState&) = delete;

    std::string last_requested_font;  // Shift_JIS
    // Options 0-3: strengths of the decorated renderer's shape passes;
    // 4: its size correction; 5 and 6 are only stored.
    std::array<int32_t, 7> options{};
    bool ime_open = false;  // imeon / imeoff: whether text input is on
    // The game's strings: Shift_JIS, or UTF-8 for a game that says so.
    TextEncoding encoding = TextEncoding::shift_jis;
    // --font: a font file or face name (UTF-8) drawn with instead of the
    // face the game asks for; empty for none.
    std::string font_override;

    std::unique_ptr<FontLibrary> fonts;  // null until first needed
    std::unique_ptr<GlyphCache> glyphs;
};

}  // namespace tarv
