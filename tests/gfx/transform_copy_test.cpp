#include "gfx/transform_copy.h"

#include <gtest/gtest.h>

#include "blend_frames.h"
#include "gfx/rotate_copy.h"

namespace tarv {
namespace {

using namespace testing_frames;

TEST(TrapezoidCopy, RectangleShapesCopyAndOtherShapesDrawNothing) {
    auto src = make_frame(8, 8);
    pattern(*src, 21);
    auto dst = make_frame(8, 8, 32, false, 0x55555555);
    trapezoid_copy(*dst, {{0, 0}, {7, 1}, {1, 7}, {7, 6}}, *src, {0, 0},
                   {7, 7});  // general quadrilateral
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) ASSERT_EQ(get(*dst, x, y), 0x55555555u);
    }
    trapezoid_copy(*dst, {{0, 3}, {7, 3}, {0, 3}, {7, 3}}, *src, {0, 0}, {7, 7});  // zero height
    EXPECT_EQ(get(*dst, 0, 3), 0x55555555u);

    // A rectangle onto the same-size rectangle: rows 0..7, columns 0..7 one to one
    // (the source step is exactly one column: 7 * 65536 / 7).
    trapezoid_copy(*dst, {{0, 0}, {7, 0}, {0, 7}, {7, 7}}, *src, {0, 0}, {7, 7});
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) ASSERT_EQ(get(*dst, x, y), get(*src, x, y));
    }
    // The vertical variant with a mirrored source column range.
    auto vert = make_frame(8, 8, 32, false, 0);
    trapezoid_copy(*vert, {{0, 0}, {7, 0}, {0, 7}, {7, 7}}, *src, {7, 0}, {0, 7});
    auto vert2 = make_frame(8, 8, 32, false, 0);
    trapezoid_copy(*vert2, {{0, 0}, {7, 2}, {0, 7}, {7, 5}}, *src, {0, 0}, {7, 7});
    EXPECT_EQ(get(*vert2, 7, 1), 0u);  // above the right edge's top end
    EXPECT_EQ(get(*vert2, 0, 0), get(*src, 0, 0));
    EXPECT_EQ(get(*vert, 0, 0), get(*src, 7, 0));
}

TEST(TriangleCopy, TwoTrianglesCoverASquare) {
    auto src = make_frame(8, 8, 32, false);
    pattern(*src, 4);
    auto dst = make_frame(8, 8, 32, false, 0);
    triangle_copy(*dst, {{0, 0}, {7, 0}, {0, 7}}, *src, {{0, 0}, {7, 0}, {0, 7}});
    triangle_copy(*dst, {{7, 0}, {7, 7}, {0, 7}}, *src, {{7, 0}, {7, 7}, {0, 7}});
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(get(*dst, x, y), get(*src, x, y)) << x << "," << y;
    }
    // On the flat bottom row the short edge has zero height and gives its end
    // vertex, so each triangle draws only from its long edge to that vertex.
    EXPECT_EQ(get(*dst, 0, 7), get(*src, 0, 7));
    EXPECT_EQ(get(*dst, 3, 7), 0u);
    // An alpha source blends: d + floor((s - d) * a / 256), alpha 0xFF.
    auto soft = make_frame(2, 2, 32, true, 0x80FF0000);
    auto onto = make_frame(2, 2, 32, false, 0);
    triangle_copy(*onto, {{0, 0}, {1, 0}, {0, 1}}, *soft, {{0, 0}, {1, 0}, {0, 1}});
    EXPECT_EQ(get(*onto, 0, 0), 0xFF7F0000u);
}

TEST(RotateCopy, ZeroAngleIsAnExactCopy) {
    auto src = make_frame(8, 6);
    pattern(*src, 8);
    auto dst = make_frame(8, 6, 32, false, 0x12345678);
    rotate_copy({*dst, 0, 0}, {8, 6}, *src, {0, 0}, {8, 6}, 0.0f);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) ASSERT_EQ(get(*dst, x, y), get(*src, x, y) & 0x00FFFFFF);
    }
    // Source 4 x 3 onto 8 x 6: steps of 1024 / 2048 pixel, so odd columns sit
    // at fx = 8 / 16 and average their two neighbours; even ones copy.
    auto big = make_frame(8, 6);
    rotate_copy({*big, 0, 0}, {8, 6}, *src, {0, 0}, {4, 3}, 0.0f);
    EXPECT_EQ(get(*big, 2, 2), get(*src, 1, 1) & 0x00FFFFFF);
    const uint32_t p = get(*src, 0, 0), q = get(*src, 1, 0);
    for (int shift = 0; shift < 24; shift += 8) {
        EXPECT_EQ((get(*big, 1, 0) >> shift) & 0xFF,
                  (((p >> shift) & 0xFF) + ((q >> shift) & 0xFF)) / 2);
    }
}

}  // namespace
}  // namespace tarv
