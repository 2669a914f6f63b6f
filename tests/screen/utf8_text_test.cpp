// UTF-8 games: characters Shift_JIS lacks drawn with real glyphs, in a
// Latin font the player chose, with fontconfig's fallback for the ideograph
// that font does not have.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "common/rng.h"
#include "gfx/frame_ops.h"
#include "platforms/headless/headless_platform.h"
#include "runtime/engine.h"
#include "screen/text_draw.h"
#include "screen/text_glyphs.h"

namespace tarv {
namespace {

constexpr const char* kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Set pixels in columns [x0, x1).
int ink(const Frame& f, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = x0; x < x1; ++x) {
            uint32_t v;
            std::memcpy(&v, pixel_address(f, x, y), 4);
            n += v != 0;
        }
    return n;
}

TEST(Utf8Text, DrawsEveryCharacterWithARealGlyph) {
    if (!std::filesystem::exists(kLatinFont)) GTEST_SKIP() << "DejaVu Sans not installed";
    HeadlessPlatform platform;
    Engine engine{platform};
    build_draw_tables(engine.frames.tables, engine.rng);
    engine.text.encoding = TextEncoding::utf8;
    engine.text.font_override = kLatinFont;
    auto f = create_frame(160, 32, 32, 0);
    // é, ő and Ж advance half the pitch (12), 中 a whole one.
    const std::string text = "\xC3\xA9\xC5\x91\xD0\x96\xE4\xB8\xAD";
    draw_text(text_tools(engine.screen_view), *f, 0, 0, 0xFFFFFF, 0, 0, 24, 24, -1, text);
    EXPECT_GT(ink(*f, 0, 12), 10) << "é";
    EXPECT_GT(ink(*f, 12, 24), 10) << "ő";
    EXPECT_GT(ink(*f, 24, 36), 10) << "Ж";
    // DejaVu Sans has no ideographs: the fallback face draws it.
    EXPECT_GT(ink(*f, 36, 60), 30) << "中";
    EXPECT_EQ(text_advance(TextEncoding::utf8, text, 24, 24), 3 * 12 + 24);

    // A cut-off sequence (a typewriter cutting bytes) draws nothing.
    auto g = create_frame(64, 32, 32, 0);
    draw_text(text_tools(engine.screen_view), *g, 0, 0, 0xFFFFFF, 0, 0, 24, 24, -1, "\xE4\xB8");
    EXPECT_EQ(ink(*g, 0, 64), 0);
}

}  // namespace
}  // namespace tarv
