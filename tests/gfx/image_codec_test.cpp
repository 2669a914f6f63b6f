// The picture decoders: FD and FE streams built bit by bit, round trips
// through the encoders, BMP depths and key rules, and broken data.
#include "encoders/image_encoders.h"
#include "gfx/image_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "gfx/bit_stream.h"
#include "gfx/frame_ops.h"
#include "image_samples.h"

namespace tarv {
namespace {

using image_test::bmp_file;
using image_test::words;

std::vector<uint8_t> with_header(char letter, int bpp, int w, int h, BitWriter& bits) {
    std::vector<uint8_t> out(16, 0);
    out[0] = 'F';
    out[1] = uint8_t(letter);
    out[2] = uint8_t(bpp);
    out[4] = uint8_t(w);
    out[6] = uint8_t(h);
    std::vector<uint8_t> body = bits.finish();
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

uint32_t at(const Frame& f, int x, int y) {
    const uint8_t* p = pixel_address(f, x, y);
    if (f.bpp == 8) return *p;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

TEST(FdDecoder, LiteralPredictionRunAndAlpha) {
    BitWriter b;
    b.gamma(4), b.bits(0x102030, 24);                          // literal
    b.gamma(2), b.gamma(4), b.gamma(2), b.gamma(3);            // left + (1, 0, -1)
    b.gamma(3), b.gamma(2), b.gamma(2), b.gamma(2);            // copy run from the left, 1 pixel
    b.gamma(4), b.bits(0x000100, 24);                          // literal
    b.gamma(2), b.gamma(2), b.gamma(2), b.gamma(3);            // blue -1 borrows from green
    b.bits(0x80, 8), b.gamma(4), b.bits(0x05, 8), b.gamma(3);  // alpha runs of 3 and 2
    DecodedImage image;
    ASSERT_TRUE(decode_fd(with_header('D', 32, 5, 1, b), image));
    EXPECT_EQ(image.pixels[0], 0x80102030u);
    EXPECT_EQ(image.pixels[1], 0x8011202Fu);
    EXPECT_EQ(image.pixels[2], 0x8011202Fu);
    EXPECT_EQ(image.pixels[3], 0x05000100u);
    EXPECT_EQ(image.pixels[4], 0x050000FFu);
}

TEST(FdDecoder, RunsFromBeforeTheBufferReadZeroAndStopAtTheEnd) {
    BitWriter b;
    b.gamma(4), b.bits(0xABCDEF, 24);
    b.gamma(3), b.gamma(5), b.gamma(2), b.gamma(1000);  // two rows back, far too long
    DecodedImage image;
    ASSERT_TRUE(decode_fd(with_header('d', 24, 3, 1, b), image));
    EXPECT_EQ(image.pixels[0], 0xABCDEFu);
    EXPECT_EQ(image.pixels[1], 0u);
    EXPECT_EQ(image.pixels[2], 0u);

    BitWriter bad;
    bad.gamma(1);  // no symbol
    EXPECT_FALSE(decode_fd(with_header('D', 24, 1, 1, bad), image));
}

TEST(FeDecoder, AdaptiveListAndGradientPixels) {
    BitWriter b;
    b.gamma(2), b.bits(0x0000AB, 24);    // L[0] = 0: literal
    b.gamma(5);                          // L[3] = 43 moves to L[1]
    b.gamma(2), b.gamma(2), b.gamma(4);  // left + (0, 0, +1)
    b.gamma(3);                          // L[1] = 43 again, now first
    b.gamma(2), b.gamma(2), b.gamma(2);
    b.gamma(2);  // L[0] = 43
    b.gamma(2), b.gamma(2), b.gamma(2);
    DecodedImage image;
    ASSERT_TRUE(decode_fe(with_header('E', 24, 4, 1, b), image));
    EXPECT_EQ(image.pixels[0], 0xABu);
    EXPECT_EQ(image.pixels[1], 0xACu);
    EXPECT_EQ(image.pixels[2], 0xACu);
    EXPECT_EQ(image.pixels[3], 0xACu);

    // Symbol 3 sits at L[123]: q - u + t with a borrow out of blue into red
    // only; the second pixel (bit 1) uses r + 1.
    BitWriter g;
    g.gamma(2), g.bits(0x000001, 24);
    g.gamma(2), g.bits(0x010000, 24);
    g.gamma(125), g.gamma(2), g.gamma(2), g.bit(1);
    ASSERT_TRUE(decode_fe(with_header('e', 24, 4, 1, g), image));
    EXPECT_EQ(image.pixels[2], 0x000100FFu);  // q = p1, u = p0, t = p1
    // q = p2, u = p1, t = p2: red/blue 0x0100FF - 0x010000 + 0x0100FF
    EXPECT_EQ(image.pixels[3], 0x000100FEu);
}

std::vector<uint32_t> sample_picture(int w, int h, uint32_t seed, bool alpha) {
    std::mt19937 random(seed);
    std::vector<uint32_t> p(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t v;
            switch ((x / 7 + y / 5) % 4) {
                case 0:
                    v = 0x204060;
                    break;  // flat
                case 1:
                    v = uint32_t(x * 3) << 16 | uint32_t(y * 5) << 8 | 7;
                    break;  // gradient
                case 2:
                    v = random() & 0xFFFFFF;
                    break;  // noise
                default:
                    v = 0x0000FF;  // pure blue
            }
            uint32_t a = alpha ? (x % 3 == 0 ? 0 : x % 3 == 1 ? 0x80 : 0xFF) : 0xFF;
            p[size_t(y) * size_t(w) + size_t(x)] = (a << 24) | v;
        }
    }
    return p;
}

TEST(ImageEncoders, RoundTripThroughTheDecoders) {
    const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {23, 17}, {64, 40}};
    for (auto [w, h] : sizes) {
        for (bool alpha : {false, true}) {
            const auto pixels = sample_picture(w, h, uint32_t(w * 31 + h), alpha);
            for (char kind : {'D', 'E'}) {
                auto bytes =
                    kind == 'D' ? encode_fd(w, h, pixels, alpha) : encode_fe(w, h, pixels, alpha);
                DecodedImage image;
                ASSERT_TRUE(kind == 'D' ? decode_fd(bytes, image) : decode_fe(bytes, image));
                ASSERT_EQ(image.width, w);
                ASSERT_EQ(image.height, h);
                const uint32_t mask = alpha ? 0xFFFFFFFF : 0x00FFFFFF;
                for (size_t i = 0; i < pixels.size(); ++i) {
                    ASSERT_EQ(image.pixels[i] & mask, pixels[i] & mask)
                        << kind << " " << w << "x" << h << " pixel " << i;
                }
                // Every shorter file is rejected, never read past.
                for (size_t n = 0; n < bytes.size(); n += 1 + bytes.size() / 50) {
                    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
                    EXPECT_FALSE(kind == 'D' ? decode_fd(cut, image) : decode_fe(cut, image));
                }
            }
            // BMP, drawn into a fresh frame with both keys 0.
            auto bmp = encode_bmp(w, h, pixels);
            auto frame = create_frame(w, h, 32, 2);
            ASSERT_TRUE(draw_bmp(*frame, 0, 0, bmp, 0, 0, nullptr));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(at(*frame, x, y), pixels[size_t(h - 1 - y) * size_t(w) + size_t(x)]);
        }
    }
}

TEST(ImageDecoders, HostileHeadersAreRejectedBeforeAllocating) {
    std::vector<uint8_t> fd(20, 0);
    fd[0] = 'F', fd[1] = 'D', fd[4] = fd[5] = fd[6] = fd[7] = 0xFF;  // 65535 x 65535
    DecodedImage image;
    EXPECT_FALSE(decode_fd(fd, image));
    fd[1] = 'E';
    EXPECT_FALSE(decode_fe(fd, image));
    EXPECT_FALSE(decode_fd(std::vector<uint8_t>{'F', 'D', 24}, image));

    auto frame = create_frame(4, 4, 32, 0);
    // Rows missing, a width that overflows, zero size, negative height, odd depth.
    EXPECT_FALSE(
        draw_bmp(*frame, 0, 0, bmp_file(4, 4, 24, std::vector<uint8_t>(47)), 0, 0, nullptr));
    EXPECT_FALSE(draw_bmp(*frame, 0, 0, bmp_file(0x7FFFFFFF, 1, 32, {}), 0, 0, nullptr));
    EXPECT_FALSE(
        draw_bmp(*frame, 0, 0, bmp_file(2, -2, 24, std::vector<uint8_t>(16)), 0, 0, nullptr));
    EXPECT_FALSE(draw_bmp(*frame, 0, 0, bmp_file(1, 1, 4, std::vector<uint8_t>(4)), 0, 0, nullptr));
    EXPECT_FALSE(draw_bmp(*frame, 0, 0, std::vector<uint8_t>{'B', 'M'}, 0, 0, nullptr));
}

TEST(BmpDecoder, DepthsAndKeys) {
    // 8 bits into a 32-bit frame: the pure-blue palette entry is skipped.
    std::vector<uint32_t> palette(256, 0);
    palette[1] = 0x000000FF;
    palette[2] = 0x00112233;
    auto eight = bmp_file(2, 1, 8, {1, 2, 0, 0}, palette);
    auto f = create_frame(2, 1, 32, 0);
    std::memset(f->pixels, 0x77, 8);
    ASSERT_TRUE(draw_bmp(*f, 0, 0, eight, 1, 1, nullptr));
    EXPECT_EQ(at(*f, 0, 0), 0x77777777u);
    EXPECT_EQ(at(*f, 1, 0), 0xFF112233u);
    auto f8 = create_frame(2, 1, 8, 0);
    ASSERT_TRUE(draw_bmp(*f8, 0, 0, eight, 1, 1, nullptr));
    EXPECT_EQ(at(*f8, 0, 0), 1u);
    EXPECT_EQ(at(*f8, 1, 0), 2u);

    // 16 bits, 1-5-5-5, low bits zero; top row is the last file row.
    auto sixteen = bmp_file(1, 2, 16, {0x1F, 0x00, 0, 0, 0x00, 0x7C, 0, 0});
    auto g = create_frame(1, 2, 32, 0);
    ASSERT_TRUE(draw_bmp(*g, 0, 0, sixteen, 0, 0, nullptr));
    EXPECT_EQ(at(*g, 0, 0), 0xFFF80000u);
    EXPECT_EQ(at(*g, 0, 1), 0xFF0000F8u);

    // 24 bits at x = -10: image column 10 lands in frame column 0.
    std::vector<uint8_t> row;
    for (int c = 0; c < 12; ++c) row.insert(row.end(), {uint8_t(c), 0, 0});
    auto wide = bmp_file(12, 1, 24, row);
    auto h = create_frame(3, 1, 32, 0);
    TouchReport rect;
    ASSERT_TRUE(draw_bmp(*h, -10, 0, wide, 0, 0, &rect));
    EXPECT_EQ(at(*h, 0, 0), 0xFF00000Au);
    EXPECT_EQ(at(*h, 1, 0), 0xFF00000Bu);
    EXPECT_EQ(at(*h, 2, 0), 0u);
    EXPECT_EQ(rect.x[0], -10);
    EXPECT_EQ(rect.x[1], 2);

    // Pure blue is skipped wherever it sits in a row.
    std::vector<uint8_t> keyed;
    for (int c = 0; c < 9; ++c) {
        if (c == 2 || c == 8)
            keyed.insert(keyed.end(), {0xFF, 0, 0});
        else
            keyed.insert(keyed.end(), {uint8_t(c), 0x10, 0});
    }
    keyed.resize(28);
    auto k = create_frame(9, 1, 32, 0);
    std::memset(k->pixels, 0x55, 36);
    ASSERT_TRUE(draw_bmp(*k, 0, 0, bmp_file(9, 1, 24, keyed), 0, 0, nullptr));
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(at(*k, c, 0), c == 2 || c == 8 ? 0x55555555u : 0xFF001000u | uint32_t(c)) << c;
    }

    // 32 bits: equal keys copy raw, different keys blend by the top byte.
    auto thirty_two = bmp_file(1, 1, 32, words({0x80FF0000}));
    auto raw = create_frame(1, 1, 32, 0);
    ASSERT_TRUE(draw_bmp(*raw, 0, 0, thirty_two, 255, 255, nullptr));
    EXPECT_EQ(at(*raw, 0, 0), 0x80FF0000u);
    auto blended = create_frame(1, 1, 32, 0);
    ASSERT_TRUE(draw_bmp(*blended, 0, 0, thirty_two, 0, 1, nullptr));
    EXPECT_EQ(at(*blended, 0, 0), 0x00800000u);
}

TEST(ImageProbe, SizesFromEveryHeaderKind) {
    ImageHeader h;
    ASSERT_TRUE(probe_image_header(std::vector<uint8_t>{'8', 'P', 3, 1, 2, 0}, h));
    EXPECT_EQ(h.width, 259);
    EXPECT_EQ(h.height, 2);
    EXPECT_EQ(h.bpp, 8);
    ASSERT_TRUE(probe_image_header(std::vector<uint8_t>{'F', 'c', 32, 0, 5, 0, 6, 0}, h));
    EXPECT_EQ(h.width, 5);
    EXPECT_EQ(h.bpp, 32);
    auto bmp = bmp_file(7, 3, 24, std::vector<uint8_t>(72));
    ASSERT_TRUE(probe_image_header(bmp, h));
    EXPECT_EQ(h.width, 7);
    EXPECT_EQ(h.height, 3);
    EXPECT_EQ(h.bpp, 24);
    EXPECT_FALSE(probe_image_header(std::vector<uint8_t>{'F', 'D', 32}, h));
    EXPECT_EQ(image_kind(std::vector<uint8_t>{'F', 'C'}), ImageKind::unknown);
}

}  // namespace
}  // namespace tarv
