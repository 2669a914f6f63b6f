// Text renderer: coverage and blend arithmetic on synthetic glyphs, the
// decoration pattern, print's selector table, and rendered Japanese lines
// compared with stored reference images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "screen/frame_slots.h"
#include "common/png.h"
#include "common/rng.h"
#include "common/sjis.h"
#include "runtime/engine.h"
#include "gfx/frame_ops.h"
#include "platforms/headless/headless_platform.h"
#include "screen/font_library.h"
#include "screen/font_select.h"
#include "screen/text_draw.h"
#include "screen/text_raster.h"

namespace tarv {
namespace {

DrawTables make_tables() {
    DrawTables t;
    Rng rng;
    build_draw_tables(t, rng);
    return t;
}

uint32_t word_at(const Frame& f, int x, int y) {
    uint32_t v;
    std::memcpy(&v, pixel_address(f, x, y), 4);
    return v;
}
void set_word(Frame& f, int x, int y, uint32_t v) {
    std::memcpy(pixel_address(f, x, y), &v, 4);
}

// A glyph with the given set pixels at 8x resolution, placed so that with the
// renderer's 1/8-pixel phase its bit (0, 0) is bit (0, 0) of block (0, 0).
GlyphBits glyph8(int w, int h, bool fill = true) {
    GlyphBits g;
    g.left = -kGlyphPhase;
    g.top = -kGlyphPhase;
    g.width = w;
    g.height = h;
    g.bits.assign(size_t(w * h), fill ? 1 : 0);
    return g;
}

TEST(TextRaster, PatternWordReversesEachHalf) {
    EXPECT_EQ(pattern_word(0xEAE00400u), 0x07570020u);
    EXPECT_EQ(pattern_word(0x00000001u), 0x00008000u);
    EXPECT_EQ(pattern_word(0x00010000u), 0x80000000u);
    EXPECT_EQ(pattern_word(0x80008000u), 0x00010001u);
    EXPECT_EQ(pattern_word(pattern_word(0x12345678u)), 0x12345678u);
}

TEST(TextRaster, OutlinePatternSelectsOwnBlockAndEightNeighbours) {
    // One full block in the middle of a 3 x 3 canvas.
    GlyphBits g = glyph8(24, 24, false);
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 16; ++x) g.bits[size_t(y * 24 + x)] = 1;
    const GlyphCanvas c = canvas_from_glyph(g);
    ASSERT_EQ(c.bw, 3);
    ASSERT_EQ(c.bh, 3);
    const uint32_t p = pattern_word(uint32_t(kOutlinePattern));
    EXPECT_EQ(pattern_coverage(c, p, 1, 1).glyph, 64);
    EXPECT_EQ(pattern_coverage(c, p, 1, 1).surround, 0);
    for (auto [i, j] : {std::pair{0, 0}, {2, 2}, {0, 1}, {2, 0}}) {
        EXPECT_EQ(pattern_coverage(c, p, i, j).glyph, 0);
        EXPECT_EQ(pattern_coverage(c, p, i, j).surround, 64);
    }
    EXPECT_EQ(pattern_coverage(c, p, 3, 1).surround, 0);
}

TEST(TextRaster, CanvasCountsCoveragePerBlock) {
    // 12 x 4 bits: block 0 holds 8 x 4 = 32 bits, block 1 holds 4 x 4 = 16.
    const GlyphCanvas c = canvas_from_glyph(glyph8(12, 4));
    ASSERT_EQ(c.bw, 2);
    ASSERT_EQ(c.bh, 1);
    EXPECT_EQ(std::popcount(c.block(0, 0)), 32);
    EXPECT_EQ(std::popcount(c.block(1, 0)), 16);
    // The phase moves a glyph at the cell corner one bit right and down.
    GlyphBits corner = glyph8(8, 8);
    corner.left = corner.top = 0;
    const GlyphCanvas shifted = canvas_from_glyph(corner);
    EXPECT_EQ(shifted.bw, 2);
    EXPECT_EQ(std::popcount(shifted.block(0, 0)), 49);
    EXPECT_EQ(std::popcount(shifted.block(1, 1)), 1);
}

TEST(TextRaster, SquaredSpaceBlend) {
    const DrawTables t = make_tables();
    // Full coverage gives the colour, none the background.
    EXPECT_EQ(blend_channel(t, 200, 10, 64), 200);
    EXPECT_EQ(blend_channel(t, 200, 10, 0), 10);
    // Half coverage of white over black: isqrt(65025 * 32 >> 6) = isqrt(32512) = 180.
    EXPECT_EQ(blend_channel(t, 255, 0, 32), 180);
    // Black over white at a quarter: isqrt(65025 - (65025 * 16 >> 6)) = isqrt(48769) = 220.
    EXPECT_EQ(blend_channel(t, 0, 255, 16), 220);
    // Alpha 0x80 halves full coverage: trunc(64 * 128 / 255) = 32.
    EXPECT_EQ(alpha_scaled(64, 0x80), 32);
    EXPECT_EQ(alpha_scaled(64, 255), 64);
    // Glyph and surround together.
    EXPECT_EQ(blend_channel2(t, 255, 0, 0, 32, 32), 180);
}

TEST(TextRaster, AntialiasedPixelsOnBothDepths) {
    const DrawTables t = make_tables();
    auto frame = create_frame(4, 2, 32, 0);
    set_word(*frame, 0, 0, 0x00FFFFFF);
    set_word(*frame, 1, 0, 0x00FFFFFF);
    const GlyphCanvas c = canvas_from_glyph(glyph8(12, 8));  // coverage 64, 32
    // Against the frame (white): full coverage takes the colour, alpha byte 0.
    render_antialiased(*frame, 0, 0, c, 0xFF000000u, -1, t);
    EXPECT_EQ(word_at(*frame, 0, 0), 0x00000000u);
    EXPECT_EQ(word_at(*frame, 1, 0), 0x00B4B4B4u);  // isqrt(65025 - 32512) = 180
    // Background 0 ignores the frame: white text at half coverage over black.
    set_word(*frame, 1, 0, 0x00123456);
    render_antialiased(*frame, 0, 0, c, 0xFFFFFFFFu, 0, t);
    EXPECT_EQ(word_at(*frame, 1, 0), 0x00B4B4B4u);
    // Alpha 0x80 halves the coverage: full blocks blend like half ones.
    render_antialiased(*frame, 0, 0, c, 0x80FFFFFFu, 0, t);
    EXPECT_EQ(word_at(*frame, 0, 0), 0x00B4B4B4u);
    EXPECT_EQ(word_at(*frame, 2, 0), 0u);  // untouched: no coverage

    auto index = create_frame(2, 1, 8, 0);
    *pixel_address(*index, 0, 0) = 100;
    render_antialiased(*index, 0, 0, c, 0xFF0000C8u, -1, t);
    EXPECT_EQ(*pixel_address(*index, 0, 0), 200);
    // isqrt(0 + (40000 * 32 >> 6)) = isqrt(20000) = 141.
    EXPECT_EQ(*pixel_address(*index, 1, 0), 141);
}

TEST(TextRaster, DecoratedOutlineAndSolidCore) {
    const DrawTables t = make_tables();
    auto frame = create_frame(5, 5, 32, 0);
    GlyphBits g = glyph8(8, 8);
    const GlyphCanvas c = canvas_from_glyph(g);  // one full block at (2, 2)
    render_decorated(*frame, 2, 2, c, pattern_word(uint32_t(kOutlinePattern)), 0xFF112233u,
                     0xFFFFFFFFu, 0, t);
    EXPECT_EQ(word_at(*frame, 2, 2), 0xFF112233u);  // solid: the colour word as it is
    for (auto [x, y] : {std::pair{1, 1}, {3, 3}, {2, 1}, {1, 3}}) {
        EXPECT_EQ(word_at(*frame, x, y), 0xFFFFFFFFu) << x << "," << y;
    }
    EXPECT_EQ(word_at(*frame, 0, 0), 0u);
    EXPECT_EQ(word_at(*frame, 4, 4), 0u);
    // A translucent text colour is blended and written with alpha 255.
    render_decorated(*frame, 2, 2, c, pattern_word(uint32_t(kOutlinePattern)), 0x80FFFFFFu,
                     0xFF000000u, 0, t);
    EXPECT_EQ(word_at(*frame, 2, 2), 0xFFB4B4B4u);
    EXPECT_EQ(word_at(*frame, 1, 1), 0xFF000000u);
}

TEST(TextRaster, ShapePasses) {
    const DrawTables t = make_tables();
    // A single bit thickened by radius 2 becomes a disc of 13 bits.
    GlyphBits dot = glyph8(16, 16, false);
    dot.bits[size_t(8 * 16 + 8)] = 1;
    GlyphCanvas c = canvas_from_glyph(dot);
    GlyphCanvas thick = shape_thicken(c, 2, t);
    int count = 0;
    for (auto b : thick.blocks) count += std::popcount(b);
    EXPECT_EQ(count, 13);
    // Thinning a solid square by 2 removes its border ring of 2 bits but
    // keeps bits whose disc reaches outside the canvas.
    GlyphBits square = glyph8(16, 16, false);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x) square.bits[size_t(y * 16 + x)] = 1;
    GlyphCanvas thin = shape_thin(canvas_from_glyph(square), 2, t);
    EXPECT_FALSE(thin.get(4, 4));
    EXPECT_FALSE(thin.get(5, 8));
    EXPECT_TRUE(thin.get(6, 6));
    EXPECT_TRUE(thin.get(9, 9));
    // Line opening keeps a one-bit line (a direction along it fits) and
    // drops an isolated bit.
    GlyphBits line = glyph8(16, 16, false);
    for (int x = 0; x < 16; ++x) line.bits[size_t(3 * 16 + x)] = 1;
    line.bits[size_t(10 * 16 + 8)] = 1;
    GlyphCanvas opened = shape_open_lines(canvas_from_glyph(line), 3, false);
    EXPECT_TRUE(opened.get(8, 3));
    EXPECT_FALSE(opened.get(8, 10));
}

TEST(PrintStyle, SelectorTable) {
    auto check = [](int32_t sel, int32_t renderer, int32_t p4, int32_t bg) {
        const PrintStyle s = print_style(sel);
        EXPECT_EQ(s.renderer, renderer) << std::hex << sel;
        EXPECT_EQ(s.p4, p4) << std::hex << sel;
        EXPECT_EQ(s.background, bg) << std::hex << sel;
    };
    check(0x00FF00, -1, -1, 0);
    check(0xFF0000, 0, -1, 0);
    check(0x0000FF, 0, -1, -1);
    check(0x000000, int32_t(0xEAE00400u), 0, 0);
    check(0x404040, int32_t(0xEAE00400u), 0x404040, 0);
}

// --- whole strings through the font library ----------------------------------------

class TextDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        engine.text.fonts = std::make_unique<FontLibrary>(fallback_font_faces());
        if (engine.text.fonts->face_names().empty()) GTEST_SKIP() << "IPA fonts not installed";
        build_draw_tables(engine.frames.tables, engine.rng);
        engine.shell.settings.default_font = sjis("ＭＳ ゴシック");
    }
    std::unique_ptr<Frame> blank(int w, int h) { return create_frame(w, h, 32, 0); }
    static int set_pixels(const Frame& f) {
        int n = 0;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) n += word_at(f, x, y) != 0;
        return n;
    }
    static int rightmost(const Frame& f) {
        int r = -1;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                if (word_at(f, x, y) != 0) r = std::max(r, x);
        return r;
    }
    HeadlessPlatform platform;
    Engine engine{platform};
};

TEST_F(TextDraw, NegativePositionDrawsNothing) {
    auto f = blank(64, 32);
    draw_text(text_tools(engine.screen_view), *f, -1, 0, 0xFFFFFF, 0, 0, 24, 24, 0, sjis("あ"));
    draw_text(text_tools(engine.screen_view), *f, 0, -1, 0xFFFFFF, 0, 0, 24, 24, -1, sjis("あ"));
    EXPECT_EQ(set_pixels(*f), 0);
    draw_text(text_tools(engine.screen_view), *f, 0, 0, 0xFFFFFF, 0, 0, 24, 24, -1, sjis("あ"));
    EXPECT_GT(set_pixels(*f), 20);
}

TEST_F(TextDraw, HostileSizesAndDepthsAreHarmless) {
    auto f = blank(64, 64);
    auto index = create_frame(64, 64, 8, 0);
    auto odd = create_frame(16, 16, 16, 0);
    const std::string s = sjis("あA") + std::string(200, 'x');
    for (int32_t v : {INT32_MIN, -100000, -1, 0, 1, 100000, INT32_MAX}) {
        for (int32_t renderer : {-1, 0, int32_t(0xEAE00400u)}) {
            draw_text(text_tools(engine.screen_view), *f, 0, 0, 0xFFFFFF, 0, -1, v, 16, renderer,
                      s);
            draw_text(text_tools(engine.screen_view), *f, 0, 0, 0xFFFFFF, 0, -1, 16, v, renderer,
                      s);
            draw_text(text_tools(engine.screen_view), *index, 3, 3, 0xFF, 0, 0, v, v, renderer, s);
            draw_text(text_tools(engine.screen_view), *odd, 0, 0, 0xFFFFFF, 0, 0, 16, 16, renderer,
                      s);
        }
    }
    SUCCEED();
}

TEST_F(TextDraw, SingleBytesAdvanceHalfPitch) {
    // "I" ends near the middle of its cell; the fourth one starts at 3 * 12.
    auto one = blank(128, 32), four = blank(128, 32);
    draw_text(text_tools(engine.screen_view), *one, 0, 0, 0xFFFFFF, 0, 0, 24, 24, -1, "I");
    draw_text(text_tools(engine.screen_view), *four, 0, 0, 0xFFFFFF, 0, 0, 24, 24, -1, "IIII");
    EXPECT_EQ(rightmost(*four), rightmost(*one) + 36);
    // A trailing lead byte is one character with the zero as second byte.
    auto trail = blank(128, 32);
    draw_text(text_tools(engine.screen_view), *trail, 0, 0, 0xFFFFFF, 0, 0, 24, 24, -1,
              std::string("I\x82", 2));
    EXPECT_EQ(rightmost(*trail), rightmost(*one));
}

TEST_F(TextDraw, MiddleDotComesFromTheSecondFace) {
    auto gothic = blank(32, 32), mincho = blank(32, 32);
    draw_text(text_tools(engine.screen_view), *gothic, 0, 0, 0xFFFFFF, 0, 0, 24, 24, 0, sjis("・"));
    engine.shell.settings.default_font = sjis("ＭＳ 明朝");
    draw_text(text_tools(engine.screen_view), *mincho, 0, 0, 0xFFFFFF, 0, 0, 24, 24, 0, sjis("・"));
    EXPECT_EQ(std::memcmp(gothic->pixels, mincho->pixels, 32 * 32 * 4), 0);
    // Other characters do change with the face.
    auto a = blank(32, 32);
    draw_text(text_tools(engine.screen_view), *a, 0, 0, 0xFFFFFF, 0, 0, 24, 24, 0, sjis("永"));
    engine.shell.settings.default_font = sjis("ＭＳ ゴシック");
    auto b = blank(32, 32);
    draw_text(text_tools(engine.screen_view), *b, 0, 0, 0xFFFFFF, 0, 0, 24, 24, 0, sjis("永"));
    EXPECT_NE(std::memcmp(a->pixels, b->pixels, 32 * 32 * 4), 0);
}

TEST_F(TextDraw, VerticalWritingAdvancesDown) {
    auto f = blank(32, 100);
    draw_text(text_tools(engine.screen_view), *f, 4, 0, 0xFFFFFF, 0, 0, 24, -24, -1,
              sjis("一一一"));
    int rows = 0;
    for (int y = 0; y < 100; ++y) {
        bool any = false;
        for (int x = 0; x < 32; ++x) any |= word_at(*f, x, y) != 0;
        rows += any;
    }
    // Three horizontal strokes, one per 24-pixel step, nothing beyond 72.
    EXPECT_GE(rows, 3);
    for (int y = 72; y < 100; ++y)
        for (int x = 0; x < 32; ++x) EXPECT_EQ(word_at(*f, x, y), 0u);
}

TEST_F(TextDraw, FontSelectionSearchesInstalledNames) {
    EXPECT_EQ(select_font(engine.screen_view, sjis("明朝")), 1);
    EXPECT_EQ(engine.shell.settings.default_font.find(sjis("明朝")) != std::string::npos, true);
    EXPECT_EQ(select_font(engine.screen_view, sjis("明朝")), 2);
    EXPECT_EQ(select_font(engine.screen_view, "NoSuchFace"), 0);
    EXPECT_NE(engine.shell.settings.default_font.find(sjis("明朝")), std::string::npos);
    const auto names = installed_face_list(engine.text, engine.platform);
    EXPECT_NE(std::find(names.begin(), names.end(), sjis("ＭＳ Ｐゴシック")), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "IPAGothic"), names.end());
}

// A line of Japanese text in each renderer, compared pixel for pixel with
// the stored image. TARV_UPDATE_TEXT_REFERENCE=1 rewrites the image.
TEST_F(TextDraw, JapaneseLineMatchesReference) {
    const int w = 400, h = 150;
    auto f = blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) set_word(*f, x, y, 0xFF203040u);
    const std::string line = sjis("吾輩は猫である。名前は・まだ無い ABC");
    draw_text(text_tools(engine.screen_view), *f, 4, 4, 0xFFFFFF, 0, 0, 20, 20, -1, line);
    draw_text(text_tools(engine.screen_view), *f, 4, 30, 0xFFFFFF, 0, -1, 20, 20, 0, line);
    draw_text(text_tools(engine.screen_view), *f, 4, 56, 0xFFFFE0, 0, 0, 20, 20, 0, line);
    draw_text(text_tools(engine.screen_view), *f, 4, 82, 0xFFFFFF, 0x102080, 0, 20, 20,
              int32_t(0xEAE00400u), line);
    engine.text.options[1] = 6;
    draw_text(text_tools(engine.screen_view), *f, 4, 108, 0xFF4040, 0xFFFFFF, -1, 20, 24,
              int32_t(0xEAE00400u), line);
    engine.text.options[1] = 0;
    draw_text(text_tools(engine.screen_view), *f, 370, 4, 0xFFFFFF, 0, -1, 24, -20, 0,
              sjis("縦「ー」。"));

    std::vector<uint32_t> top_down(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) top_down[size_t(y * w + x)] = word_at(*f, x, y);
    const std::string ref = std::string(TARV_SOURCE_DIR) + "/tests/screen/data/japanese_line.png";
    if (std::getenv("TARV_UPDATE_TEXT_REFERENCE")) {
        ASSERT_TRUE(write_png(ref, top_down.data(), w, h, w, true));
    }
    PngImage expected;
    ASSERT_TRUE(read_png(ref, expected));
    ASSERT_EQ(expected.width, w);
    ASSERT_EQ(expected.height, h);
    int differing = 0;
    for (size_t i = 0; i < top_down.size(); ++i) differing += expected.pixels[i] != top_down[i];
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace tarv
