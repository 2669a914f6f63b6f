// Drawing a Shift_JIS string into a frame with the plain, anti-aliased or
// decorated renderer, and how the print command's selector chooses among
// them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text_encoding.h"
#include "gfx/touch.h"

namespace tarv {

struct Frame;
struct ScreenView;
struct DrawTables;
struct TextState;
class FontLibrary;

// What text is drawn with: the font library, the renderer's options and
// glyph cache, the current face name (Shift_JIS) and the drawing tables.
struct TextTools {
    FontLibrary& fonts;
    TextState& state;
    const std::string& face;
    const DrawTables& tables;
};
// The engine's text tools (the font library opens on first use).
TextTools text_tools(const ScreenView& view);

// Renderer values: -1 plain, 0 anti-aliased, anything else decorated (the
// value is then the source of the decoration pattern).
constexpr int32_t kRendererPlain = -1;
constexpr int32_t kRendererAntialiased = 0;
// The pattern source of print's decorated text: a one-pixel outline.
constexpr int32_t kOutlinePattern = int32_t(0xEAE00400u);

// Draws `text` (up to its first zero byte) with the first character's cell
// at (x, y); nothing is drawn when x or y is negative. `pitch` is the
// advance of a double-byte character (single bytes advance pitch / 2);
// a negative `size` writes vertically, advancing by -size. `report` gets
// the corners of the box around every character cell drawn (each cell
// widened by 4 pixels to the right and below).
void draw_text(const TextTools& tools, Frame& frame, int32_t x, int32_t y, uint32_t colour,
               uint32_t p4, int32_t background, int32_t pitch, int32_t size, int32_t renderer,
               std::string_view text, TouchReport* report = nullptr);

// How far draw_text moves along the line for `text` (to the right, or down
// for vertical writing): where a piece drawn right after it would start.
int64_t text_advance(TextEncoding encoding, std::string_view text, int32_t pitch, int32_t size);

// The renderer, second colour and background that print's selector stands for.
struct PrintStyle {
    int32_t renderer;
    int32_t p4;
    int32_t background;
};
PrintStyle print_style(int32_t selector);

}  // namespace tarv
