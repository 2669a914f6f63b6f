/*
 * Turns 8x glyph bitmaps into block canvases and blends them into frames. canvas_from_glyph packs
 * a glyph into 8 x 8 blocks, one per output pixel. The shape passes then each read a canvas and
 * return a fresh one of the same size. The anti-aliased renderer counts set bits per block as
 * coverage out of 64; the decorated one counts them over a 4 x 4 block neighbourhood chosen by the
 * pattern word. Coverage is blended in squared intensity through the table square root, and only
 * 8- and 32-bit frames are written.
 */
#include "screen/text_raster.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "common/bytes.h"
#include "gfx/frame_ops.h"
#include "gfx/frame_store.h"

namespace tarv {
namespace {

// Rounds toward minus infinity, unlike plain division: -1 gives -1 and -9 gives -2, so a glyph
// starting left of the cell lands in the block that holds it.
int floor_div8(int v) {
    return v >= 0 ? v / 8 : -((-v + 7) / 8);
}

int channel(uint32_t colour, int shift) {
    return int((colour >> shift) & 0xFF);
}

// Directions k * pi / 32 as 16.16 fixed-point cosine and sine.
struct Directions {
    std::array<int32_t, 32> cos{}, sin{};
    Directions() {
        const double pi = 3.14159265358979323846;
        for (int k = 0; k < 32; ++k) {
            // k covers half a turn; the opening scans each line both ways from the point, so the
            // other half is not needed.
            cos[size_t(k)] = int32_t(std::cos(k * pi / 32) * 65536.0);
            sin[size_t(k)] = int32_t(std::sin(k * pi / 32) * 65536.0);
        }
    }
};
const Directions& directions() {
    static const Directions d;
    return d;
}

// Length factors of the weighted line opening, directions 16..31 are 0.
constexpr int kLineFactors[32] = {1, 1, 2, 4, 8, 4, 2, 1, 1, 1, 2, 4, 8, 4, 2, 1};

// Same placement and size as the input with every bit clear, so a pass can write its output at the
// input's coordinates.
GlyphCanvas empty_like(const GlyphCanvas& in) {
    GlyphCanvas out;
    out.px = in.px;
    out.py = in.py;
    out.bw = in.bw;
    out.bh = in.bh;
    out.blocks.assign(in.blocks.size(), 0);
    return out;
}

int clamp_radius(int r) {
    return std::clamp(r, 0, 255);
}

}  // namespace

GlyphCanvas canvas_from_glyph(const GlyphBits& glyph, int phase) {
    GlyphCanvas c;
    // An empty glyph gives a canvas of 0 x 0 blocks, which every renderer loop skips.
    if (glyph.width <= 0 || glyph.height <= 0) return c;
    const int gx = glyph.left + phase, gy = glyph.top + phase;
    c.px = floor_div8(gx);
    c.py = floor_div8(gy);
    // Example: left -3 and phase 1 give gx -2, px -1 and sx 6, so a width of 10 needs (6 + 10 + 7)
    // / 8 = 2 blocks across.
    const int sx = gx - c.px * 8, sy = gy - c.py * 8;
    c.bw = (sx + glyph.width + 7) / 8;
    c.bh = (sy + glyph.height + 7) / 8;
    c.blocks.assign(size_t(c.bw) * size_t(c.bh), 0);
    for (int y = 0; y < glyph.height; ++y) {
        for (int x = 0; x < glyph.width; ++x) {
            if (glyph.at(x, y)) c.set(sx + x, sy + y);
        }
    }
    return c;
}

// Source bit 4r + c of each half ends up at bit 15 - (4r + c), the bit pattern_coverage tests for
// row r, column c; the low half selects glyph blocks and the high half surround blocks.
uint32_t pattern_word(uint32_t source) {
    uint32_t out = 0;
    for (int i = 0; i < 16; ++i) {
        if (source & (1u << i)) out |= 1u << (15 - i);
        if (source & (1u << (16 + i))) out |= 1u << (31 - i);
    }
    return out;
}

// A set bit survives only if no clear bit inside the canvas lies within radius r, sampled at
// offsets of r's parity; bits outside the canvas count as set, and r of 0 copies the canvas.
GlyphCanvas shape_thin(const GlyphCanvas& in, int r, const DrawTables& t) {
    r = clamp_radius(r);
    GlyphCanvas out = empty_like(in);
    const int w = in.bit_width(), h = in.bit_height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!in.get(x, y)) continue;
            bool keep = true;
            for (int dy = -r; dy <= r && keep; dy += 2) {
                // Half-width of the disc at row dy: with r 5 and dy 3 it is the square root of 16,
                // so dx -3, -1, 1 and 3 are tested and -5 and 5 are not.
                const int half = table_isqrt(t, r * r - dy * dy);
                for (int dx = -r; dx <= r; dx += 2) {
                    if (dx < -half || dx > half) continue;
                    if (in.inside(x + dx, y + dy) && !in.get(x + dx, y + dy)) {
                        keep = false;
                        break;
                    }
                }
            }
            if (keep) out.set(x, y);
        }
    }
    return out;
}

// Paints the disc of radius r around each set bit, on every row and column, clipped to the canvas.
GlyphCanvas shape_thicken(const GlyphCanvas& in, int r, const DrawTables& t) {
    r = clamp_radius(r);
    GlyphCanvas out = empty_like(in);
    const int w = in.bit_width(), h = in.bit_height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!in.get(x, y)) continue;
            for (int dy = -r; dy <= r; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= h) continue;
                const int half = table_isqrt(t, r * r - dy * dy);
                const int x0 = std::max(0, x - half), x1 = std::min(w - 1, x + half);
                for (int xx = x0; xx <= x1; ++xx) out.set(xx, yy);
            }
        }
    }
    return out;
}

// A set bit survives when, in at least one direction, every sample of the segment centred on it is
// set or lies outside the canvas.
GlyphCanvas shape_open_lines(const GlyphCanvas& in, int r, bool weighted) {
    r = clamp_radius(r);
    GlyphCanvas out = empty_like(in);
    const Directions& dirs = directions();
    const int w = in.bit_width(), h = in.bit_height();
    auto set_or_outside = [&](int x, int y) { return !in.inside(x, y) || in.get(x, y); };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!in.get(x, y)) continue;
            bool keep = false;
            for (int k = 0; k < 32 && !keep; ++k) {
                // A weighted pass tries only directions 0 to 15, with the reach multiplied by that
                // direction's factor: r 2 reaches 16 at k 4 and 12.
                const int f = weighted ? kLineFactors[k] : 1;
                if (f == 0) continue;
                const int reach = f * r;
                bool all = true;
                for (int d = -reach; d <= reach && all; d += 2) {
                    // The 16.16 product is truncated toward zero: d 3 at k 8 (cosine stored as
                    // 46340) gives 139020 / 65536 = 2.
                    const int ox = int(int64_t(d) * dirs.cos[size_t(k)] / 65536);
                    const int oy = int(int64_t(d) * dirs.sin[size_t(k)] / 65536);
                    all = set_or_outside(x + ox, y + oy);
                }
                keep = all;
            }
            if (keep) out.set(x, y);
        }
    }
    return out;
}

// Each assignment replaces the canvas with the pass's output, and the block size never changes, so
// the placement set by canvas_from_glyph stays valid.
void apply_shape_passes(GlyphCanvas& canvas, const int32_t settings[4], const DrawTables& t) {
    if (settings[0] > 0) canvas = shape_thin(canvas, settings[0], t);
    if (settings[1] > 0) canvas = shape_thicken(canvas, settings[1], t);
    if (settings[2] > 0) canvas = shape_open_lines(canvas, settings[2], false);
    if (settings[3] > 0) canvas = shape_open_lines(canvas, settings[3], true);
}

// The neighbourhood spans blocks i-2 to i+1 and j-2 to j+1, and blocks outside the canvas add
// nothing. Surround bits already in the glyph union are not counted, so glyph plus surround never
// exceeds 64.
Coverage pattern_coverage(const GlyphCanvas& canvas, uint32_t pattern, int i, int j) {
    uint64_t g = 0, s = 0;
    for (int r = 0; r < 4; ++r) {
        const int bj = j + r - 2;
        if (bj < 0 || bj >= canvas.bh) continue;
        for (int c = 0; c < 4; ++c) {
            const int bi = i + c - 2;
            if (bi < 0 || bi >= canvas.bw) continue;
            const uint64_t b = canvas.block(bi, bj);
            if (pattern & (1u << (15 - 4 * r - c))) g |= b;
            if (pattern & (1u << (31 - 4 * r - c))) s |= b;
        }
    }
    return {std::popcount(g), std::popcount(s & ~g)};
}

// Blending squares: c 255 over d 0 at k 32 gives the square root of 65025 * 32 >> 6 = 32512, about
// 180 rather than 127.
int blend_channel(const DrawTables& t, int c, int d, int k) {
    return table_isqrt(t, d * d + (((c * c - d * d) * k) >> 6));
}

int blend_channel2(const DrawTables& t, int c1, int c2, int d, int k1, int k2) {
    return table_isqrt(t, d * d + (((c1 * c1 - d * d) * k1 + (c2 * c2 - d * d) * k2) >> 6));
}

// Writes colour unblended to each set bit, shifted by the glyph's left and top; a null address
// skips the pixel.
void render_plain(Frame& frame, int x, int y, const GlyphBits& glyph, uint32_t colour) {
    if (frame.bpp != 8 && frame.bpp != 32) return;
    for (int gy = 0; gy < glyph.height; ++gy) {
        for (int gx = 0; gx < glyph.width; ++gx) {
            if (!glyph.at(gx, gy)) continue;
            uint8_t* p = pixel_address(frame, x + glyph.left + gx, y + glyph.top + gy);
            if (!p) continue;
            if (frame.bpp == 32)
                store32(p, colour);
            else
                *p = uint8_t(colour);
        }
    }
}

// A background other than -1 takes the frame pixel's place as the colour blended against.
void render_antialiased(Frame& frame, int x, int y, const GlyphCanvas& canvas, uint32_t colour,
                        int32_t background, const DrawTables& t) {
    if (frame.bpp != 8 && frame.bpp != 32) return;
    const int alpha = int(colour >> 24);
    for (int j = 0; j < canvas.bh; ++j) {
        for (int i = 0; i < canvas.bw; ++i) {
            int k = std::popcount(canvas.block(i, j));
            if (k == 0) continue;
            uint8_t* p = pixel_address(frame, x + canvas.px + i, y + canvas.py + j);
            if (!p) continue;
            k = alpha_scaled(k, alpha);
            if (frame.bpp == 32) {
                const uint32_t d = background == -1 ? load32(p) : uint32_t(background);
                const uint32_t out =
                    uint32_t(blend_channel(t, channel(colour, 16), channel(d, 16), k)) << 16 |
                    uint32_t(blend_channel(t, channel(colour, 8), channel(d, 8), k)) << 8 |
                    uint32_t(blend_channel(t, channel(colour, 0), channel(d, 0), k));
                store32(p, out);
            } else {
                const int d = background == -1 ? *p : channel(uint32_t(background), 0);
                *p = uint8_t(blend_channel(t, channel(colour, 0), d, k));
            }
        }
    }
}

void render_decorated(Frame& frame, int x, int y, const GlyphCanvas& canvas, uint32_t pattern,
                      uint32_t colour, uint32_t colour2, int32_t background, const DrawTables& t) {
    if (frame.bpp != 8 && frame.bpp != 32) return;
    const int alpha1 = int(colour >> 24), alpha2 = int(colour2 >> 24);
    // A block reaches the pixels one to the left/above and two to the
    // right/below of it through the 4 x 4 neighbourhood.
    for (int j = -1; j <= canvas.bh + 1; ++j) {
        for (int i = -1; i <= canvas.bw + 1; ++i) {
            const Coverage cov = pattern_coverage(canvas, pattern, i, j);
            if (cov.glyph == 0 && cov.surround == 0) continue;
            uint8_t* p = pixel_address(frame, x + canvas.px + i, y + canvas.py + j);
            if (!p) continue;
            // A pixel wholly inside the glyph with an opaque colour stores colour directly,
            // skipping the square roots.
            if (cov.glyph == 64 && cov.surround == 0 && alpha1 == 255) {
                if (frame.bpp == 32)
                    store32(p, colour);
                else
                    *p = uint8_t(colour);
                continue;
            }
            const int kg = alpha_scaled(cov.glyph, alpha1);
            const int ks = alpha_scaled(cov.surround, alpha2);
            if (frame.bpp == 32) {
                const uint32_t d = background == -1 ? load32(p) : uint32_t(background);
                // Decorated 32-bit output always gets alpha 255; only the three channels are
                // blended.
                uint32_t out = 0xFF000000u;
                for (int shift : {16, 8, 0}) {
                    out |=
                        uint32_t(blend_channel2(t, channel(colour, shift), channel(colour2, shift),
                                                channel(d, shift), kg, ks))
                        << shift;
                }
                store32(p, out);
            } else {
                const int d = background == -1 ? *p : channel(uint32_t(background), 0);
                *p = uint8_t(blend_channel2(t, channel(colour, 0), channel(colour2, 0), d, kg, ks));
            }
        }
    }
}

}  // namespace tarv
