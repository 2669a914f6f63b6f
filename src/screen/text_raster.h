// The arithmetic of the text renderers: glyphs rendered eight times larger
// are laid on a canvas of 8 x 8-bit blocks (one block per output pixel), the
// decorated renderer's shape passes work on that canvas, coverage is counted
// per block, and coverage is blended into pixels in squared intensity with
// the square-root table.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gfx/frame.h"
#include "screen/font_library.h"

namespace tarv {

struct DrawTables;

// A glyph at eight times the output size, cut into 8 x 8 blocks aligned to
// output pixels. Bit (col, row) of a block is bit row * 8 + col.
struct GlyphCanvas {
    int px = 0, py = 0;  // output pixel of block (0, 0), relative to the cell corner
    int bw = 0, bh = 0;  // size in blocks
    std::vector<uint64_t> blocks;

    int bit_width() const { return bw * 8; }
    int bit_height() const { return bh * 8; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < bw * 8 && y < bh * 8; }
    bool get(int x, int y) const {
        return (blocks[size_t(y >> 3) * size_t(bw) + size_t(x >> 3)] >> ((y & 7) * 8 + (x & 7))) &
               1;
    }
    void set(int x, int y) {
        blocks[size_t(y >> 3) * size_t(bw) + size_t(x >> 3)] |= uint64_t(1)
                                                                << ((y & 7) * 8 + (x & 7));
    }
    uint64_t block(int i, int j) const { return blocks[size_t(j) * size_t(bw) + size_t(i)]; }
};

// The anti-aliased and decorated renderers place the 8x glyph 1/8 pixel to
// the right of and below its cell position.
constexpr int kGlyphPhase = 1;

GlyphCanvas canvas_from_glyph(const GlyphBits& glyph, int phase = kGlyphPhase);

// The decoration pattern word: the bits of each 16-bit half reversed.
uint32_t pattern_word(uint32_t source);

// Shape passes of the decorated renderer; r is in 1/8 pixels (clamped to
// 0..255). Each reads `in` and returns a new canvas of the same size.
GlyphCanvas shape_thin(const GlyphCanvas& in, int r, const DrawTables& t);
GlyphCanvas shape_thicken(const GlyphCanvas& in, int r, const DrawTables& t);
GlyphCanvas shape_open_lines(const GlyphCanvas& in, int r, bool weighted);
// Runs the passes whose settings (text options 0..3) are above 0, in order.
void apply_shape_passes(GlyphCanvas& canvas, const int32_t settings[4], const DrawTables& t);

// Glyph and surround coverage of output pixel (i, j) (block coordinates,
// may lie outside the canvas) under a pattern word.
struct Coverage {
    int glyph = 0, surround = 0;
};
Coverage pattern_coverage(const GlyphCanvas& canvas, uint32_t pattern, int i, int j);

// Coverage scaled by an alpha below 255 (an alpha of 255 leaves it).
inline int alpha_scaled(int k, int alpha) {
    return alpha < 255 ? k * alpha / 255 : k;
}

// One channel: isqrt(d^2 + ((c^2 - d^2) * k >> 6)).
int blend_channel(const DrawTables& t, int c, int d, int k);
// Two colours over d: isqrt(d^2 + (((c1^2 - d^2) * k1 + (c2^2 - d^2) * k2) >> 6)).
int blend_channel2(const DrawTables& t, int c1, int c2, int d, int k1, int k2);

// The three renderers. (x, y) is the character cell's corner in the frame;
// colours already have an alpha of 0 replaced by 255; background is -1 to
// blend with the frame's pixels, else the colour to blend against.
void render_plain(Frame& frame, int x, int y, const GlyphBits& glyph, uint32_t colour);
void render_antialiased(Frame& frame, int x, int y, const GlyphCanvas& canvas, uint32_t colour,
                        int32_t background, const DrawTables& t);
void render_decorated(Frame& frame, int x, int y, const GlyphCanvas& canvas, uint32_t pattern,
                      uint32_t colour, uint32_t colour2, int32_t background, const DrawTables& t);

}  // namespace tarv
