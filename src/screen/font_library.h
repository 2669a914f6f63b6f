// The fonts text is drawn with: the installed faces (from the platform's
// font list), the Windows Japanese face names mapped onto installed faces,
// FreeType faces opened on demand, cell metrics that follow the conventions
// of a Windows font request (height > 0: cell height, height < 0: character
// height, width: average character width) and monochrome glyph bitmaps.
// docs/text.md describes how FreeType's metrics are mapped.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace tarv {

// A font request as a Windows LOGFONT would state it.
struct FontRequest {
    int face = -1;   // index from FontLibrary::resolve
    int height = 0;  // > 0 cell height, < 0 character height, 0 default
    int width = 0;   // average character width (half an ideograph), 0 = natural
};

// Pixel metrics of a request: what GetTextMetrics would report.
struct CellMetrics {
    int ascent = 0;          // cell top to baseline
    int descent = 0;         // baseline to cell bottom
    int max_char_width = 0;  // widest glyph box
    int em_x = 0, em_y = 0;  // pixels per em, horizontally and vertically
};

// A monochrome glyph, rows top-down, one byte per pixel (0 or 1), placed
// relative to the top-left corner of its character cell.
struct GlyphBits {
    int left = 0, top = 0;  // cell corner to the bitmap's first column and row
    int width = 0, height = 0;
    std::vector<uint8_t> bits;
    bool at(int x, int y) const { return bits[size_t(y) * size_t(width) + size_t(x)] != 0; }
};

// How a glyph is turned for vertical writing.
enum class GlyphTurn {
    none,    // upright, horizontal metrics
    column,  // a double-byte character of a vertical line: upright,
             // vertical alternate form, centred in a column cell
};

class FontLibrary {
  public:
    explicit FontLibrary(std::vector<FontFace> installed);
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // Shift_JIS names of every installed family plus the Windows names that
    // map onto an installed face, in a stable order.
    const std::vector<std::string>& face_names() const { return names_; }

    // The face for a Shift_JIS face name (without the "@" of vertical
    // writing). Unknown names fall back the way a system font mapper would:
    // the gothic face, else the first installed face. -1 when nothing is
    // installed at all.
    int resolve(std::string_view name_sjis);

    // The face of a font file, or of a face name (UTF-8) given by the
    // player; -1 when the file cannot be read or no face has the name.
    int player_face(const std::string& file_or_name_utf8);

    // Where a face lacks a character, the library asks `finder` for one that
    // has it (at most once per character) and draws the character in that
    // face. Without a finder missing characters stay empty.
    using FallbackFinder = std::function<std::optional<FontFace>(uint32_t)>;
    void set_fallback(FallbackFinder finder) { fallback_finder_ = std::move(finder); }

    bool metrics(const FontRequest& request, CellMetrics& out);

    // Renders the Unicode character `ch`; false (and an empty glyph) when
    // the face lacks it or the size is unusable. For GlyphTurn::column the
    // request is the vertical font of a column `request.height` wide whose
    // characters advance 2 x request.width.
    bool render(const FontRequest& request, uint32_t ch, GlyphTurn turn, GlyphBits& out);

    // Unicode of a Shift_JIS character code (one or two bytes); 0 when none.
    uint32_t unicode_of(uint16_t code);

    // Largest em accepted (pixels); larger requests render nothing.
    static constexpr int kMaxEm = 4096;

  private:
    struct Face;
    Face* open_face(int index);
    bool set_size(Face& face, const FontRequest& request, CellMetrics& m);
    int add_face(FontFace face);
    int fallback_face(uint32_t ch);

    void* library_ = nullptr;  // FT_Library
    std::vector<FontFace> installed_;
    std::vector<std::unique_ptr<Face>> faces_;  // parallel to installed_
    std::vector<std::string> names_;            // Shift_JIS names
    std::map<std::string, int, std::less<>> by_name_;
    std::unordered_map<uint16_t, uint32_t> unicode_;
    FallbackFinder fallback_finder_;
    std::unordered_map<uint32_t, int> fallback_;  // character -> face, -1 none
    std::map<std::string, int, std::less<>> player_faces_;
};

// The Debian IPA fonts, used when the platform reports no fonts.
std::vector<FontFace> fallback_font_faces();

}  // namespace tarv
