#include "gfx/blend_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "blend_frames.h"
#include "common/rng.h"
#include "gfx/blend_rows.h"
#include "gfx/dissolve.h"
#include "gfx/frame_ops.h"

namespace tarv {
namespace {

using namespace testing_frames;

// blendcopy passes its destination as the first source.
void blendcopy(const Frame& src, int sx, int sy, Frame& dst, int dx, int dy, int w, int h,
               int rate) {
    blend_copy({dst, dx, dy}, {dst, dx, dy}, {src, sx, sy}, {w, h}, rate);
}

TEST(BlendCopy, RateEndsAndOutOfRangeRates) {
    auto src = make_frame(4, 4, 32, false, 0x00C08040);
    set(*src, 1, 1, 0x000000FF);  // pure blue: skipped
    set(*src, 2, 2, 0x7F0000FF);  // blue whatever the alpha byte
    for (int rate : {0, -5, -2147483647 - 1}) {
        auto dst = make_frame(4, 4, 32, false, 0x00102030);
        blendcopy(*src, 0, 0, *dst, 0, 0, 4, 4, rate);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) EXPECT_EQ(get(*dst, x, y), 0x00102030u) << rate;
        }
    }
    for (int rate : {256, 300, 2147483647}) {
        auto dst = make_frame(4, 4, 32, false, 0x00102030);
        blendcopy(*src, 0, 0, *dst, 0, 0, 4, 4, rate);
        EXPECT_EQ(get(*dst, 0, 0), 0x00C08040u) << rate;
        EXPECT_EQ(get(*dst, 1, 1), 0x00102030u) << rate;
        EXPECT_EQ(get(*dst, 2, 2), 0x00102030u) << rate;
    }
    // Half way: (d * 128 + s * 128) >> 8 per channel, alpha byte cleared.
    auto dst = make_frame(2, 1, 32, false, 0xFF102030);
    auto half = make_frame(2, 1, 32, false, 0x00305070);
    blendcopy(*half, 0, 0, *dst, 0, 0, 2, 1, 128);
    EXPECT_EQ(get(*dst, 0, 0), 0x00203850u);
}

TEST(BlendCopy, AlphaOverAlpha) {
    auto dst = make_frame(2, 1, 32, true, 0x80646464);
    auto src = make_frame(2, 1, 32, true, 0xFFC8C8C8);
    blendcopy(*src, 0, 0, *dst, 0, 0, 2, 1, 256);
    EXPECT_EQ(get(*dst, 0, 0), 0xFFC8C8C8u);
    // At rate 256 an opaque source reaches sa = 256: the channel and the
    // alpha are kept at 255 instead of spilling into the next byte.
    auto black = make_frame(1, 1, 32, true, 0xFF000000);
    auto red = make_frame(1, 1, 32, true, 0xFFFF0000);
    blendcopy(*red, 0, 0, *black, 0, 0, 1, 1, 256);
    EXPECT_EQ(get(*black, 0, 0), 0xFFFF0000u);
    // A transparent destination takes the source with alpha sa.
    auto clear = make_frame(1, 1, 32, true, 0x00000000);
    auto soft = make_frame(1, 1, 32, true, 0x80123456);
    blendcopy(*soft, 0, 0, *clear, 0, 0, 1, 1, 128);
    EXPECT_EQ(get(*clear, 0, 0), 0x40123456u);  // 128 * 128 / 255 = 64
}

TEST(BlendCopy, AlphaSourceOntoPlainDestination) {
    auto dst = make_frame(1, 1, 32, false, 0x00000000);
    auto src = make_frame(1, 1, 32, true, 0xFFFF0000);
    blendcopy(*src, 0, 0, *dst, 0, 0, 1, 1, 256);  // a = 256: top byte 0, a plain write
    EXPECT_EQ(get(*dst, 0, 0), 0x00FF0000u);
    auto dst2 = make_frame(1, 1, 32, false, 0x00000000);
    blendcopy(*src, 0, 0, *dst2, 0, 0, 1, 1, 128);  // a = 128: put_pixel blend
    EXPECT_EQ(get(*dst2, 0, 0), 0x00800000u);
}

TEST(BlendCopy, AcopyOntoItsSecondSourceIsBlendWithInverseRate) {
    auto a = make_frame(6, 5);
    auto b = make_frame(6, 5);
    pattern(*a, 1);
    pattern(*b, 2);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) set(*b, x, y, get(*b, x, y) & 0x00FFFFFF);
    }
    auto expect = make_frame(6, 5);
    std::memcpy(expect->pixels, b->pixels, 6 * 5 * 4);
    blend_copy({*b, 1, 0}, {*a, 0, 1}, {*b, 1, 0}, {5, 4}, 100);
    blendcopy(*a, 0, 1, *expect, 1, 0, 5, 4, 156);
    EXPECT_TRUE(same_pixels(*b, *expect));
}

TEST(BlendCopy, ThreeAlphaFramesPackedLanes) {
    auto a = make_frame(2, 1, 32, true, 0xFF102030);
    auto b = make_frame(2, 1, 32, true, 0xFF405060);
    auto d = make_frame(3, 1, 32, true, 0x11111111);
    // Second source shifted so that only the first covers dst column 1.
    blend_copy({*d, 0, 0}, {*a, 0, 0}, {*b, 0, 0}, {1, 1}, 128);
    EXPECT_EQ(get(*d, 0, 0), 0xFF273747u);
    blend_copy({*d, 1, 0}, {*a, 0, 0}, {*b, 2, 0}, {1, 1}, 128);
    EXPECT_EQ(get(*d, 1, 0), 0x7F102030u);  // 255 * 127 / 255
    blend_copy({*d, 2, 0}, {*a, 5, 0}, {*b, 5, 0}, {1, 1}, 128);
    EXPECT_EQ(get(*d, 2, 0), 0u);  // neither covers
}

TEST(BlendCopy, ThreePlainFramesMixEveryByte) {
    auto a = make_frame(1, 1, 32, false, 0x00FF00FF);
    auto b = make_frame(1, 1, 32, true, 0xFF00FF00);
    auto d = make_frame(1, 1);
    blend_copy({*d, 0, 0}, {*a, 0, 0}, {*b, 0, 0}, {1, 1}, 64);
    // bytes: 255 * 192 >> 8 = 191, 255 * 64 >> 8 = 63
    EXPECT_EQ(get(*d, 0, 0), 0x3FBF3FBFu);
}

TEST(BlendCopy, VectorRowsMatchPlainRows) {
    std::mt19937 rng(7);
    for (int n : {0, 1, 3, 4, 7, 8, 64, 67, 1000}) {
        for (int rate : {0, 1, 127, 128, 255, 256}) {
            std::vector<uint8_t> s(size_t(n) * 4), d(size_t(n) * 4), a(size_t(n) * 4);
            for (auto* v : {&s, &d, &a}) {
                for (auto& byte : *v) byte = uint8_t(rng());
            }
            for (int k = 0; k < n; k += 3) {  // some pure-blue keys
                s[size_t(k) * 4] = 0xFF;
                s[size_t(k) * 4 + 1] = s[size_t(k) * 4 + 2] = 0;
            }
            auto d1 = d, d2 = d;
            blend_rows::mix_keyed_plain(d1.data(), s.data(), n, rate);
            blend_rows::mix_keyed(d2.data(), s.data(), n, rate);
            EXPECT_EQ(d1, d2);
            blend_rows::mix_bytes_plain(d1.data(), a.data(), s.data(), n, rate);
            blend_rows::mix_bytes(d2.data(), a.data(), s.data(), n, rate);
            EXPECT_EQ(d1, d2);
            for (int k = 0; k < n; ++k) {  // mostly opaque pairs, some not
                if (k % 7 != 3) s[size_t(k) * 4 + 3] = a[size_t(k) * 4 + 3] = 0xFF;
            }
            const uint32_t r = uint32_t(std::min(rate, 255));
            blend_rows::mix_alpha_plain(d1.data(), a.data(), s.data(), n, r);
            blend_rows::mix_alpha(d2.data(), a.data(), s.data(), n, r);
            EXPECT_EQ(d1, d2);
            const uint8_t alphas[] = {0, 1, 2, 127, 128, 254, 255};
            for (int k = 0; k < n; ++k) {  // edge alphas, zero sums included
                s[size_t(k) * 4 + 3] = alphas[rng() % 7];
                a[size_t(k) * 4 + 3] = alphas[rng() % 7];
            }
            blend_rows::mix_alpha_plain(d1.data(), a.data(), s.data(), n, r);
            blend_rows::mix_alpha(d2.data(), a.data(), s.data(), n, r);
            EXPECT_EQ(d1, d2);
        }
    }
}

// Every pair of alphas at every rate, through rows of 16, 8, 4 and many
// pixels, so that each vector width the processor has meets every weight
// and reciprocal the formula can produce.
TEST(BlendCopy, VectorAlphaMixMatchesFormulaForEveryAlphaPair) {
    constexpr int kPairs = 256 * 256;
    std::mt19937 rng(11);
    std::vector<uint8_t> a(kPairs * 4), b(kPairs * 4), want(kPairs * 4), got(kPairs * 4);
    for (int k = 0; k < kPairs; ++k) {
        for (int c = 0; c < 3; ++c) {
            a[size_t(k) * 4 + c] = uint8_t(rng() | (k % 3 == 0 ? 0xF0 : 0));
            b[size_t(k) * 4 + c] = uint8_t(rng() | (k % 5 == 0 ? 0xF0 : 0));
        }
        a[size_t(k) * 4 + 3] = uint8_t(k);
        b[size_t(k) * 4 + 3] = uint8_t(k >> 8);
    }
    for (uint32_t rate = 0; rate < 256; ++rate) {
        blend_rows::mix_alpha_plain(want.data(), a.data(), b.data(), kPairs, rate);
        for (int row : {16, 8, 4, kPairs}) {
            std::fill(got.begin(), got.end(), uint8_t(0xCD));
            for (int k = 0; k < kPairs; k += row) {
                blend_rows::mix_alpha(got.data() + size_t(k) * 4, a.data() + size_t(k) * 4,
                                      b.data() + size_t(k) * 4, row, rate);
            }
            const auto diff = std::mismatch(want.begin(), want.end(), got.begin());
            ASSERT_TRUE(diff.first == want.end())
                << "rate " << rate << ", rows of " << row << ", alphas "
                << (diff.first - want.begin()) / 4 % 256 << " and "
                << (diff.first - want.begin()) / 4 / 256;
        }
    }
}

TEST(BlendFamily, GreyCopy) {
    auto src = make_frame(3, 1, 32, false, 0x00808080);
    set(*src, 1, 0, 0x4400FF00);  // green key: skipped
    set(*src, 2, 0, 0x5A123456);
    auto dst = make_frame(3, 1, 32, false, 0x00ABCDEF);
    grey_copy({*dst, 0, 0}, {*src, 0, 0}, {3, 1}, 0x00FF0000);  // tint alpha 0: colours unchanged
    EXPECT_EQ(get(*dst, 0, 0), 0x00808080u);
    EXPECT_EQ(get(*dst, 1, 0), 0x00ABCDEFu);
    EXPECT_EQ(get(*dst, 2, 0), 0x5A123456u);
    // Full tint white: L = 12 * 128 = 1536, t = 255 * 1536 / 3060 = 128.
    grey_copy({*dst, 0, 0}, {*src, 0, 0}, {1, 1}, 0xFFFFFFFF);
    EXPECT_EQ(get(*dst, 0, 0), 0x00808080u);
    grey_copy({*dst, 0, 0}, {*src, 0, 0}, {1, 1}, 0xFFFF0000);  // red tint
    EXPECT_EQ(get(*dst, 0, 0), 0x00800000u);  // (128 * 255 + 128) >> 8 and (128 * 1) >> 8
}

TEST(BlendFamily, NegativeMaskAndDodge) {
    auto src = make_frame(2, 1, 32, false, 0x12345678);
    auto dst = make_frame(2, 1);
    negative_copy({*dst, 0, 0}, {*src, 0, 0}, {2, 1});
    EXPECT_EQ(get(*dst, 1, 0), 0xEDCBA987u);

    auto s1 = make_frame(2, 1, 32, false, 0x00FF0000);
    auto s2 = make_frame(2, 1, 32, false, 0x000000FF);
    auto mask = make_frame(2, 1, 8);
    set(*mask, 0, 0, 255);
    set(*mask, 1, 0, 0);
    acm_copy({*dst, 0, 0}, {*s1, 0, 0}, {*s2, 0, 0}, {*mask, 0, 0}, {2, 1}, {0, 0, 1});
    EXPECT_EQ(get(*dst, 0, 0), 0x00FE0000u);  // 255 * 255 >> 8
    EXPECT_EQ(get(*dst, 1, 0), 0x000000FEu);

    // Dodge without an alpha second source: src1 * 65536 / (65536 - src2 * a2).
    auto a = make_frame(1, 1, 32, false, 0x00804020);
    auto b = make_frame(1, 1, 32, false, 0xFF808080);
    auto out = make_frame(1, 1);
    dodge_copy({*out, 0, 0}, {*a, 0, 0}, {*b, 0, 0}, {1, 1}, 0x1FF);
    // 65536 - 128 * 255 = 32896: 128 -> 255 (capped), 64 -> 127, 32 -> 63; alpha = amount's low
    // byte
    EXPECT_EQ(get(*out, 0, 0), 0xFFFF7F3Fu);
}

TEST(BlendFamily, TableCopyColoursAndFrameNumbers) {
    FrameStore store;
    store.place(3, make_frame(2, 2, 32, false, 0xCAFEBABE));
    auto src = make_frame(3, 1, 8);
    set(*src, 0, 0, 1);
    set(*src, 1, 0, 2);
    set(*src, 2, 0, 3);
    int32_t table[256] = {};
    table[1] = int32_t(0xFF00FF00);  // a colour
    table[2] = 3;                    // frame 3's pixel at the same place
    table[3] = 9000;                 // a number outside the store reads as 0
    auto dst = make_frame(3, 1, 32, false, 0x11111111);
    table_copy({*dst, 0, 0}, {*src, 0, 0}, {3, 1}, table, store);
    EXPECT_EQ(get(*dst, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(get(*dst, 1, 0), 0xCAFEBABEu);
    EXPECT_EQ(get(*dst, 2, 0), 0u);
}

TEST(BlendFamily, MapsThatDoNotMoveEqualCopies) {
    auto src = make_frame(4, 3);
    pattern(*src, 5);
    auto map8 = make_frame(4, 3, 8, false, 0x88);
    auto dst = make_frame(4, 3);
    displace_copy({*dst, 0, 0}, {*src, 0, 0}, {*map8, 0, 0}, {4, 3}, 16);
    EXPECT_TRUE(same_pixels(*dst, *src));
    // An 8-bit map offset: 0x98 moves one row down at scale 16.
    auto map = make_frame(1, 1, 8, false, 0x98);
    auto one = make_frame(1, 1);
    displace_copy({*one, 0, 0}, {*src, 2, 0}, {*map, 0, 0}, {1, 1}, 16);
    EXPECT_EQ(get(*one, 0, 0), get(*src, 2, 1));
    // 24-bit maps: bytes FF 1F 00 hold U = 0xFFF (-1 as a signed offset) and
    // V = 1; bytes 03 20 00 hold the coordinates (3, 2); white is skipped.
    auto map24 = make_frame(2, 1, 24);
    const uint8_t bytes[6] = {0xFF, 0x1F, 0x00, 0x03, 0x20, 0x00};
    std::memcpy(pixel_address(*map24, 0, 0), bytes, 6);
    auto two = make_frame(2, 1, 32, false, 0x77777777);
    displace_copy({*two, 0, 0}, {*src, 2, 0}, {*map24, 0, 0}, {1, 1}, 0);
    EXPECT_EQ(get(*two, 0, 0), get(*src, 1, 1));
    uv_copy({*two, 0, 0}, *src, {*map24, 1, 0}, {1, 1});
    EXPECT_EQ(get(*two, 0, 0), get(*src, 3, 2));
    std::memset(pixel_address(*map24, 0, 0), 0xFF, 3);
    uv_copy({*two, 1, 0}, *src, {*map24, 0, 0}, {1, 1});
    EXPECT_EQ(get(*two, 1, 0), 0x77777777u);
    // A 32-bit coordinate map with an opaque source pixel copies it.
    auto uv = make_frame(1, 1, 32, false, 0x01000000 | (2 << 12) | 3);
    auto opaque = make_frame(4, 3, 32, false, 0xFF000000);
    set(*opaque, 3, 2, 0xFF123456);
    uv_copy({*one, 0, 0}, *opaque, {*uv, 0, 0}, {1, 1});
    EXPECT_EQ(get(*one, 0, 0), 0xFF123456u);
}

TEST(BlendFamily, DissolveSteps) {
    DrawTables t;
    Rng rng;
    build_draw_tables(t, rng);
    // Every 16 x 16 tile holds each threshold once, so stepping high from 0
    // to 256 adds exactly one pixel per tile per step.
    for (int high = 0; high <= 256; high += 32) {
        auto f = make_frame(32, 16, 32, false, 0);
        dissolve_fill({*f, 0, 0}, {32, 16}, 0xFFFFFFFF, 0, high, t);
        int left = 0, right = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 32; ++x) (x < 16 ? left : right) += get(*f, x, y) != 0;
        }
        EXPECT_EQ(left, high);
        EXPECT_EQ(right, high);
    }
    auto none = make_frame(16, 16, 8, false, 0);
    dissolve_fill({*none, 0, 0}, {16, 16}, 7, 100, 100, t);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) ASSERT_EQ(get(*none, x, y), 0u);
    }
    // 8-bit copies skip source bytes of 0xFF.
    auto src = make_frame(2, 1, 8, false, 0xFF);
    set(*src, 1, 0, 9);
    auto dst = make_frame(2, 1, 8, false, 3);
    dissolve_copy({*dst, 0, 0}, {*src, 0, 0}, {2, 1}, 0, 256, t);
    EXPECT_EQ(get(*dst, 0, 0), 3u);
    EXPECT_EQ(get(*dst, 1, 0), 9u);
}

}  // namespace
}  // namespace tarv
