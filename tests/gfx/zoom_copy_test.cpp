#include "gfx/zoom_copy.h"

#include <gtest/gtest.h>

#include "blend_frames.h"
#include "common/rng.h"
#include "gfx/filter_subpixel.h"
#include "gfx/frame_ops.h"
#include "gfx/mosaic_copy.h"

namespace tarv {
namespace {

using namespace testing_frames;

DrawTables tables() {
    DrawTables t;
    Rng rng;
    build_draw_tables(t, rng);
    return t;
}

// The result `copy` gives for two frames of one format: the pixels moved unchanged.
std::unique_ptr<Frame> copied(const Frame& src, int sx, int sy, const Frame& dst, int dx, int dy,
                              int w, int h) {
    auto out = make_frame(dst.width, dst.height, dst.bpp);
    std::memcpy(out->pixels, dst.pixels, dst.stride() * size_t(dst.height));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (pixel_address(*out, dx + x, dy + y) && pixel_address(src, sx + x, sy + y)) {
                set(*out, dx + x, dy + y, get(src, sx + x, sy + y));
            }
        }
    }
    return out;
}

TEST(ZoomCopy, MirroredColumnsLandLeftOfDx) {
    auto src = make_frame(120, 1);
    for (int x = 0; x < 120; ++x) set(*src, x, 0, uint32_t(x));
    auto dst = make_frame(200, 1, 32, false, 0xDEADBEEF);
    zoom_copy({*dst, 150, 0}, {-100, 1}, {*src, 10, 0}, {100, 1});
    for (int i = 0; i < 100; ++i) EXPECT_EQ(get(*dst, 50 + i, 0), uint32_t(109 - i)) << i;
    EXPECT_EQ(get(*dst, 49, 0), 0xDEADBEEFu);
    EXPECT_EQ(get(*dst, 150, 0), 0xDEADBEEFu);
}

TEST(ZoomCopy, EqualSizeIsCopyAndDoublingRepeats) {
    auto src = make_frame(9, 7);
    pattern(*src, 3);
    auto dst = make_frame(8, 8, 32, false, 0x01020304);
    auto expect = copied(*src, 2, 1, *dst, -1, 2, 6, 5);
    zoom_copy({*dst, -1, 2}, {6, 5}, {*src, 2, 1}, {6, 5});
    EXPECT_TRUE(same_pixels(*dst, *expect));

    auto big = make_frame(18, 14);
    zoom_copy({*big, 0, 0}, {18, 14}, {*src, 0, 0}, {9, 7});
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 18; ++x) ASSERT_EQ(get(*big, x, y), get(*src, x / 2, y / 2));
    }
    // Columns whose source lies left of the frame are skipped.
    auto part = make_frame(4, 1, 32, false, 7);
    zoom_copy({*part, 0, 0}, {4, 1}, {*src, -1, 0}, {2, 1});  // source -1, -1, 0, 0
    EXPECT_EQ(get(*part, 1, 0), 7u);
    EXPECT_EQ(get(*part, 2, 0), get(*src, 0, 0));
}

TEST(SmoothZoom, UniformBlackWhiteAndShrinking) {
    const DrawTables t = tables();
    auto grey = make_frame(4, 4, 32, false, 0x80336699);
    auto out = make_frame(8, 8);
    smooth_zoom_copy({*out, 0, 0}, {6, 6}, {*grey, 0, 0}, {3, 3}, t);
    EXPECT_EQ(get(*out, 1, 1), 0x80336699u);  // inside the source all four neighbours agree

    // Black next to white, enlarged 2x: the odd columns sit at fx = 128.
    auto bw = make_frame(2, 2, 32, false, 0);
    set(*bw, 1, 0, 0x00FFFFFF);
    set(*bw, 1, 1, 0x00FFFFFF);
    auto wide = make_frame(4, 2);
    smooth_zoom_copy({*wide, 0, 0}, {4, 2}, {*bw, 0, 0}, {2, 1}, t);
    EXPECT_EQ(get(*wide, 1, 0) & 0xFF, 180u);  // the square-space midpoint, not 127
    EXPECT_EQ(get(*wide, 0, 0), 0u);

    // Shrinking a uniform picture keeps the colour; alpha of a plain source is 255.
    auto plain = make_frame(9, 9, 32, false, 0x00C86432);
    auto small = make_frame(3, 3);
    smooth_zoom_copy({*small, 0, 0}, {3, 3}, {*plain, 0, 0}, {9, 9}, t);
    EXPECT_EQ(get(*small, 1, 1), 0xFFC86432u);
    // Black and white columns averaged as squares: sqrt(65025 / 2) = 180.
    auto stripes = make_frame(2, 1, 32, false, 0);
    set(*stripes, 1, 0, 0x00FFFFFF);
    auto one = make_frame(1, 1);
    smooth_zoom_copy({*one, 0, 0}, {1, 1}, {*stripes, 0, 0}, {2, 1}, t);
    EXPECT_EQ(get(*one, 0, 0) & 0xFF, 180u);
}

TEST(MosaicCopy, CellOneIsCopyAndCellModes) {
    auto src = make_frame(8, 8);
    pattern(*src, 11);
    auto dst = make_frame(8, 8);
    auto expect = copied(*src, 1, 1, *dst, 0, 0, 6, 6);
    mosaic_copy({*dst, 0, 0}, {*src, 1, 1}, {6, 6}, 1, 0);
    EXPECT_TRUE(same_pixels(*dst, *expect));

    // Mode 2: each 4 x 4 cell shows its centre pixel (2, 2); top byte 0 writes the word.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) set(*src, x, y, get(*src, x, y) & 0x00FFFFFF);
    }
    mosaic_copy({*dst, 0, 0}, {*src, 0, 0}, {8, 8}, 4, 2);
    EXPECT_EQ(get(*dst, 0, 0), get(*src, 2, 2));
    EXPECT_EQ(get(*dst, 7, 7), get(*src, 6, 6));

    // Mode 3 averages each cell's bytes; cells are laid out from the middle.
    auto two = make_frame(4, 1, 32, false, 0);
    set(*two, 0, 0, 0x00102030);
    set(*two, 1, 0, 0x00304050);
    auto avg = make_frame(4, 1);
    mosaic_copy({*avg, 0, 0}, {*two, 0, 0}, {4, 1}, 2, 3);
    EXPECT_EQ(get(*avg, 0, 0), 0x00203040u);
    EXPECT_EQ(get(*avg, 1, 0), 0x00203040u);
    EXPECT_EQ(get(*avg, 2, 0), 0u);
}

TEST(SubpixelCopy, IntegralIsCopyAndHalfStepAverages) {
    auto src = make_frame(6, 6);
    pattern(*src, 9);
    auto dst = make_frame(6, 6);
    auto expect = copied(*src, 2, 1, *dst, 0, 0, 4, 4);
    subpixel_copy({*dst, 0, 0}, *src, {2.0f, 1.0f}, {4, 4}, 2.0f);
    EXPECT_TRUE(same_pixels(*dst, *expect));

    auto pair = make_frame(2, 1, 32, false, 0x00000000);
    set(*pair, 1, 0, 0x00C8C8C8);
    auto one = make_frame(1, 1);
    subpixel_copy({*one, 0, 0}, *pair, {0.5f, 0.0f}, {1, 1}, 1.0f);
    EXPECT_EQ(get(*one, 0, 0), 0x00646464u);  // linear: 200 / 2
    // Exponent 0 is taken as linear instead of building infinite tables.
    subpixel_copy({*one, 0, 0}, *pair, {0.5f, 0.0f}, {1, 1}, 0.0f);
    EXPECT_EQ(get(*one, 0, 0), 0x00646464u);
}

}  // namespace
}  // namespace tarv
