// Glyphs for the text renderers, cached per face, size and character (and,
// for the decorated renderer, per shape-pass settings), so that drawing the
// same text again renders nothing anew. The results are exactly those of
// rendering every character afresh.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "screen/font_library.h"
#include "screen/text_raster.h"

namespace tarv {

class Platform;
struct DrawTables;
struct TextState;

struct GlyphKey {
    int face = -1;
    int height = 0, width = 0;
    uint32_t ch = 0;  // Unicode
    GlyphTurn turn = GlyphTurn::none;
    std::array<int32_t, 4> passes{};  // shape passes applied (decorated renderer)
    bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
    size_t operator()(const GlyphKey& k) const;
};

struct GlyphCache {
    std::unordered_map<GlyphKey, GlyphBits, GlyphKeyHash> plain;
    std::unordered_map<GlyphKey, GlyphCanvas, GlyphKeyHash> canvases;
    size_t bytes = 0;
    // Past this the cache starts over (hostile scripts drawing every size).
    static constexpr size_t kMaxBytes = size_t(64) << 20;
    void clear_if_full();
};

// The engine's font library, opened on first use from the platform's font
// list (or the known Debian fonts when the platform lists none).
FontLibrary& font_library(TextState& text, Platform& platform);

// A glyph of the Unicode character `ch` at the size of the request (plain
// renderer).
const GlyphBits& cached_glyph(GlyphCache& cache, FontLibrary& fonts, const FontRequest& request,
                              uint32_t ch, GlyphTurn turn);
// A glyph of an eight-times request laid on a block canvas, after the
// shape passes whose settings are above 0.
const GlyphCanvas& cached_canvas(GlyphCache& cache, FontLibrary& fonts, const FontRequest& request,
                                 uint32_t ch, GlyphTurn turn,
                                 const std::array<int32_t, 4>& passes, const DrawTables& tables);

}  // namespace tarv
