/*
 * Opens the font library on first use and caches rendered glyphs for the text renderers.
 * font_library builds the library once per TextState from the platform's font list or the fallback
 * faces, and adds a per-character platform fallback only for UTF-8 text or a player-chosen font.
 * cached_glyph keeps plain bitmaps keyed with zero passes, and cached_canvas keeps block canvases
 * keyed with their pass settings. Both maps share one byte count; once it passes the limit, the
 * next miss in either map empties both before inserting.
 */
#include "screen/text_glyphs.h"

#include <functional>

#include "platform/platform.h"
#include "screen/text_state.h"

namespace tarv {

size_t GlyphKeyHash::operator()(const GlyphKey& k) const {
    // Face and height fill the first 64-bit value, and width, character and turn the second; each
    // pass setting is then mixed in, so keys that differ only in passes get different hashes.
    size_t h = std::hash<int64_t>()(int64_t(k.face) << 32 | uint32_t(k.height));
    auto mix = [&h](uint64_t v) {
        h ^= std::hash<uint64_t>()(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    };
    mix(uint64_t(uint32_t(k.width)) << 32 | uint64_t(k.ch) << 8 | uint64_t(k.turn));
    for (int32_t p : k.passes) mix(uint32_t(p));
    return h;
}

void GlyphCache::clear_if_full() {
    if (bytes <= kMaxBytes) return;
    plain.clear();
    canvases.clear();
    bytes = 0;
}

FontLibrary& font_library(TextState& text, Platform& platform) {
    if (!text.fonts) {
        std::vector<FontFace> faces = platform.list_fonts();
        if (faces.empty()) faces = fallback_font_faces();
        text.fonts = std::make_unique<FontLibrary>(std::move(faces));
        // Translations and player-chosen fonts may lack characters the text
        // has; Shift_JIS games in their own faces draw as they always did.
        if (text.encoding == TextEncoding::utf8 || !text.font_override.empty()) {
            // The lambda keeps a reference to platform, so the platform must outlive the library
            // stored in text.
            text.fonts->set_fallback([&platform](uint32_t ch) { return platform.font_for_character(ch); });
        }
    }
    return *text.fonts;
}

const GlyphBits& cached_glyph(GlyphCache& cache, FontLibrary& fonts, const FontRequest& request,
                              uint32_t ch, GlyphTurn turn) {
    const GlyphKey key{request.face, request.height, request.width, ch, turn, {}};
    if (auto it = cache.plain.find(key); it != cache.plain.end()) return it->second;
    // Clearing drops every entry, so a reference returned by an earlier call must not be held
    // across a later call that misses; inserting without a clear leaves earlier references valid.
    cache.clear_if_full();
    GlyphBits glyph;
    fonts.render(request, ch, turn, glyph);
    // The count is an estimate, and the limit is checked only before the next insert, so one entry
    // can carry it past kMaxBytes.
    cache.bytes += glyph.bits.size() + sizeof(GlyphBits) + sizeof(GlyphKey);
    return cache.plain.emplace(key, std::move(glyph)).first->second;
}

const GlyphCanvas& cached_canvas(GlyphCache& cache, FontLibrary& fonts, const FontRequest& request,
                                 uint32_t ch, GlyphTurn turn,
                                 const std::array<int32_t, 4>& passes, const DrawTables& tables) {
    const GlyphKey key{request.face, request.height, request.width, ch, turn, passes};
    if (auto it = cache.canvases.find(key); it != cache.canvases.end()) return it->second;
    cache.clear_if_full();
    GlyphBits glyph;
    fonts.render(request, ch, turn, glyph);
    GlyphCanvas canvas = canvas_from_glyph(glyph);
    apply_shape_passes(canvas, passes.data(), tables);
    cache.bytes += canvas.blocks.size() * sizeof(uint64_t) + sizeof(GlyphCanvas) + sizeof(GlyphKey);
    return cache.canvases.emplace(key, std::move(canvas)).first->second;
}

}  // namespace tarv
