// Plotting, lines, fills and the two basic copies against their documented
// arithmetic, on small frames.
#include "gfx/plot.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "blend_frames.h"
#include "gfx/frame_ops.h"

namespace tarv {
namespace {

constexpr auto& px = testing_frames::get;
constexpr auto& set_px = testing_frames::set;

std::unique_ptr<Frame> make(int w, int h, int bpp = 32, int type = 0) {
    return create_frame(w, h, bpp, type);
}

TEST(Plot, PutPixelOnEightBitsStoresTheLowByte) {
    auto f8 = make(1, 1, 8);
    put_pixel(*f8, 0, 0, 0xFFFFFF42);
    EXPECT_EQ(px(*f8, 0, 0), 0x42u);
}

// The documented DDA, step by step, for comparison with the clipped loop.
std::vector<std::pair<int, int>> reference_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                                                int w, int h) {
    std::vector<std::pair<int, int>> points;
    int64_t dx = x2 - x1, dy = y2 - y1;
    int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    if (n == 0) n = 1, dx = dy = 0;
    int64_t ax = n / 2, ay = n / 2;
    for (int64_t i = 0; i <= n; ++i, ax += dx, ay += dy) {
        int64_t x = x1 + ax / n, y = y1 + ay / n;
        if (x >= 0 && y >= 0 && x < w && y < h) points.emplace_back(int(x), int(y));
    }
    return points;
}

TEST(Plot, LinesFollowTheTruncatingDda) {
    auto f = make(5, 1);
    draw_line(*f, 0, 0, 4, 0, 1);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(px(*f, x, 0), 1u);
    auto g = make(5, 1);
    // Reversed: plots 4, 4, 3, 2, 1 and never reaches 0.
    draw_line(*g, 4, 0, 0, 0, 0x00000001);
    EXPECT_EQ(px(*g, 0, 0), 0u);
    for (int x = 1; x < 5; ++x) EXPECT_NE(px(*g, x, 0), 0u);

    // Far end points are clipped to the frame without changing which pixels
    // the full walk would plot.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> near(-12, 20), far(-300000, 300000);
    for (int i = 0; i < 300; ++i) {
        auto& pick = i % 3 == 0 ? far : near;
        int x1 = pick(random), y1 = near(random), x2 = pick(random), y2 = near(random);
        auto frame = make(9, 7);
        draw_line(*frame, x1, y1, x2, y2, 5);
        auto expect = make(9, 7);
        for (auto [x, y] : reference_line(x1, y1, x2, y2, 9, 7)) set_px(*expect, x, y, 5);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(px(*frame, x, y), px(*expect, x, y))
                    << x1 << "," << y1 << " -> " << x2 << "," << y2 << " at " << x << "," << y;
    }
}

TEST(Plot, FullStoresTheWordAndClips) {
    auto f = make(4, 3);
    fill_rect({*f, -1, 1}, {3, 5}, 0x80123456);
    EXPECT_EQ(px(*f, 0, 1), 0x80123456u);
    EXPECT_EQ(px(*f, 1, 2), 0x80123456u);
    EXPECT_EQ(px(*f, 2, 1), 0u);
    EXPECT_EQ(px(*f, 0, 0), 0u);
    auto f8 = make(2, 2, 8);
    fill_rect({*f8, 0, 0}, {2, 2}, 0x1234);
    EXPECT_EQ(px(*f8, 1, 1), 0x34u);
}

TEST(Plot, ReportsTheCornersOfWhatItWorkedOn) {
    auto f = make(4, 3);
    auto g = make(4, 3);
    // A line reports its end points as given, even far outside.
    TouchReport line;
    draw_line(*f, -50, 1, 2, 90, 7, &line);
    ASSERT_EQ(line.count, 2);
    EXPECT_EQ(line.x[0], -50);
    EXPECT_EQ(line.y[1], 90);
    // Fills and copies report the rectangle left after clipping.
    TouchReport fill;
    fill_rect({*f, -1, 1}, {3, 5}, 1, &fill);
    ASSERT_EQ(fill.count, 2);
    EXPECT_EQ(fill.x[0], 0);
    EXPECT_EQ(fill.y[0], 1);
    EXPECT_EQ(fill.x[1], 2);
    EXPECT_EQ(fill.y[1], 3);
    TouchReport blend;
    fill_rect_blend({*f, 2, -2}, {9, 3}, 0x00FFFFFF, &blend);  // top byte 0: a plain fill
    ASSERT_EQ(blend.count, 2);
    EXPECT_EQ(blend.y[0], 0);
    EXPECT_EQ(blend.x[1], 4);
    EXPECT_EQ(blend.y[1], 1);
    TouchReport copy;
    copy_rect({*g, 3, -1}, {*f, 0, 0}, {4, 4}, &copy);
    ASSERT_EQ(copy.count, 2);
    EXPECT_EQ(copy.x[0], 3);
    EXPECT_EQ(copy.y[0], 0);
    EXPECT_EQ(copy.x[1], 4);
    EXPECT_EQ(copy.y[1], 2);  // the source has three rows from 1
    // Nothing left after clipping: nothing reported, nothing marked.
    TouchReport none;
    fill_rect({*g, 5, 0}, {2, 2}, 1, &none);
    copy_keyed({*g, 0, 9}, {*f, 0, 0}, {2, 2}, &none);
    EXPECT_EQ(none.count, 0);
    g->dirty = 0;
    mark_touched(*g, none);
    EXPECT_TRUE(g->touched.empty());
    EXPECT_EQ(g->dirty, 0);
    // Marking widens the frame's rectangle point by point and flags the pixels.
    mark_touched(*g, copy);
    mark_touched(*g, fill);
    EXPECT_EQ(g->dirty, 1);
    EXPECT_EQ(g->touched.x0, 0);
    EXPECT_EQ(g->touched.y0, 0);
    EXPECT_EQ(g->touched.x1, 4);
    EXPECT_EQ(g->touched.y1, 3);
}

TEST(Plot, FullaThreeCases) {
    auto f = make(2, 1);
    set_px(*f, 1, 0, 0x11223344);
    fill_rect_blend({*f, 0, 0}, {1, 1}, 0x00ABCDEF);
    EXPECT_EQ(px(*f, 0, 0), 0x00ABCDEFu);
    // a = 255 without alpha: (c*255 + d) >> 8, and the alpha byte becomes 0.
    fill_rect_blend({*f, 0, 0}, {2, 1}, 0xFFFF0000);
    EXPECT_EQ(px(*f, 0, 0), 0x00FE0000u);
    EXPECT_EQ(px(*f, 1, 0),
              uint32_t((((255 * 255 + 0x22) >> 8) << 16) | ((0x33 >> 8) << 8) | (0x44 >> 8)));
    // An alpha frame mixes straight alpha: den = (255-a)*da + a*255.
    auto g = make(1, 1, 32, 2);
    set_px(*g, 0, 0, 0x80102030);
    fill_rect_blend({*g, 0, 0}, {1, 1}, 0x40FF0000);
    EXPECT_EQ(px(*g, 0, 0), 0x9F6F131Cu);
    auto f8 = make(1, 1, 8);
    fill_rect_blend({*f8, 0, 0}, {1, 1}, 0x80FFFF07);
    EXPECT_EQ(px(*f8, 0, 0), 0x07u);
}

TEST(Plot, CopyBetweenDepthsAndClipping) {
    auto s8 = make(2, 1, 8);
    set_px(*s8, 0, 0, 3);
    s8->palette[3] = 0x00123456;
    auto d32 = make(2, 1);
    copy_rect({*d32, 0, 0}, {*s8, 0, 0}, {2, 1});
    EXPECT_EQ(px(*d32, 0, 0), 0xFF123456u);
    EXPECT_EQ(px(*d32, 1, 0), 0xFF000000u);

    auto s32 = make(1, 1);
    set_px(*s32, 0, 0, 0x00ABCDEF);
    auto d8 = make(1, 1, 8);
    copy_rect({*d8, 0, 0}, {*s32, 0, 0}, {1, 1});
    EXPECT_EQ(px(*d8, 0, 0), 0xEFu);

    // Same format: raw bytes, alpha travels; dx = -5 reads 5 further right.
    auto src = make(10, 2);
    for (int x = 0; x < 10; ++x) set_px(*src, x, 1, 0x01000000u * uint32_t(x) + uint32_t(x));
    auto dst = make(10, 2);
    copy_rect({*dst, -5, 1}, {*src, 0, 1}, {8, 1});
    EXPECT_EQ(px(*dst, 0, 1), 0x05000005u);
    EXPECT_EQ(px(*dst, 2, 1), 0x07000007u);
    EXPECT_EQ(px(*dst, 3, 1), 0u);  // 8 - 5 = 3 columns copied
}

TEST(Plot, CcopyKeyAndAlphaBranches) {
    // Without alpha the key is pure green whatever the alpha byte.
    auto src = make(4, 1);
    set_px(*src, 0, 0, 0x0000FF00);
    set_px(*src, 1, 0, 0x7F00FF00);
    set_px(*src, 2, 0, 0x0000FF01);
    set_px(*src, 3, 0, 0x12345678);
    auto dst = make(4, 1);
    for (int x = 0; x < 4; ++x) set_px(*dst, x, 0, 0xCCCCCCCC);
    copy_keyed({*dst, 0, 0}, {*src, 0, 0}, {4, 1});
    EXPECT_EQ(px(*dst, 0, 0), 0xCCCCCCCCu);
    EXPECT_EQ(px(*dst, 1, 0), 0xCCCCCCCCu);
    EXPECT_EQ(px(*dst, 2, 0), 0x0000FF01u);
    EXPECT_EQ(px(*dst, 3, 0), 0x12345678u);

    // Alpha source into a plain frame: the shared blend table.
    auto a = make(3, 1, 32, 2);
    set_px(*a, 0, 0, 0x00FFFFFF);
    set_px(*a, 1, 0, 0xFF102030);
    set_px(*a, 2, 0, 0x80C80A00);
    auto plain = make(3, 1);
    for (int x = 0; x < 3; ++x) set_px(*plain, x, 0, 0x00646464);
    copy_keyed({*plain, 0, 0}, {*a, 0, 0}, {3, 1});
    EXPECT_EQ(px(*plain, 0, 0), 0x00646464u);
    EXPECT_EQ(px(*plain, 1, 0), 0xFF102030u);
    EXPECT_EQ(px(*plain, 2, 0), 0xFF963732u);  // 100 + trunc(128 * (s - d) / 255)
    EXPECT_EQ(blend_table()[255][511], 255);
    EXPECT_EQ(blend_table()[100][0], -100);

    // Alpha over alpha: straight-alpha source over destination.
    auto b = make(1, 1, 32, 2);
    set_px(*b, 0, 0, 0x40204060);
    auto s = make(1, 1, 32, 2);
    set_px(*s, 0, 0, 0x80FF8040);
    copy_keyed({*b, 0, 0}, {*s, 0, 0}, {1, 1});
    EXPECT_EQ(px(*b, 0, 0), 0x9FD27346u);

    // An 8-bit source writes its palette colour, alpha byte 0.
    auto s8 = make(1, 1, 8);
    set_px(*s8, 0, 0, 9);
    s8->palette[9] = 0x00FF00FF;
    auto d = make(1, 1);
    copy_keyed({*d, 0, 0}, {*s8, 0, 0}, {1, 1});
    EXPECT_EQ(px(*d, 0, 0), 0x00FF00FFu);
}

TEST(Plot, CcopyOverPlainFrameMatchesTheBlendTableEverywhere) {
    // Every alpha (row) and source channel (column) over every destination
    // value; the width (32 x 8 + 4 + 3) runs the eight-, four- and one-pixel
    // paths.
    auto src = make(263, 256, 32, 2);
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 263; ++v)
            set_px(*src, v, a, uint32_t(a) << 24 | uint32_t(v & 255) * 0x010101u);
    const BlendRow* table = blend_table();
    for (int d = 0; d < 256; d += 3) {
        auto dst = make(263, 256);
        const uint32_t dv = uint32_t(d) * 0x010101u | 0x5A000000u;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 263; ++x) set_px(*dst, x, y, dv);
        copy_keyed({*dst, 0, 0}, {*src, 0, 0}, {263, 256});
        for (int a = 0; a < 256; ++a) {
            for (int v = 0; v < 263; ++v) {
                const uint32_t c = uint32_t(d + table[a][256 + (v & 255) - d]);
                const uint32_t expect = a == 0 ? dv : 0xFF000000u | c * 0x010101u;
                ASSERT_EQ(px(*dst, v, a), expect) << "a " << a << " s " << v << " d " << d;
            }
        }
    }
}

}  // namespace
}  // namespace tarv
