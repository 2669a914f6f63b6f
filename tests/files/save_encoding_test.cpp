// The encoded save form byte for byte, round trips over every byte value
// and the gap boundaries, and the files a reader must refuse.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "files/save_buffer.h"

using namespace tarv;

namespace {

using Bytes = std::vector<uint8_t>;

// The encoded file before its XOR: header, then the lists.
Bytes plain_encoding(const Bytes& data) {
    Bytes file = encode_save(data);
    const uint8_t k = uint8_t(data.size());
    for (auto& b : file) b ^= k;
    return file;
}

// The list of one value in an un-XORed encoding, its closing 0 left out.
Bytes list_of(const Bytes& plain, int value) {
    size_t at = 4;
    for (int v = 0; v < value; ++v) {
        while (plain.at(at) != 0) ++at;
        ++at;
    }
    Bytes list;
    while (plain.at(at) != 0) list.push_back(plain[at++]);
    return list;
}

Bytes decoded(const Bytes& file, DecodeStatus expected = DecodeStatus::ok) {
    Bytes out = {0xEE};
    EXPECT_EQ(decode_save(file, out), expected);
    return out;
}

}  // namespace

TEST(SaveEncoding, ThreeBytesGiveTheExactFile) {
    const Bytes data = {0x61, 0x62, 0x61};
    Bytes expected = {0x00, 0x03, 0x03, 0x03};
    for (int v = 0; v < 256; ++v) {
        if (v == 0x61) {
            expected.push_back(1 ^ 3);
            expected.push_back(2 ^ 3);
        }
        if (v == 0x62) expected.push_back(2 ^ 3);
        expected.push_back(0 ^ 3);
    }
    expected.push_back(0 ^ 3);
    EXPECT_EQ(encode_save(data), expected);
    EXPECT_EQ(decoded(expected), data);
}

TEST(SaveEncoding, LongGapsUseRunsOf255) {
    // A first occurrence at 300 is the gap 301 = 254 + 47.
    Bytes data(301, 0);
    data[300] = 7;
    EXPECT_EQ(list_of(plain_encoding(data), 7), (Bytes{255, 47}));

    const std::pair<int, Bytes> cases[] = {
        {254, {254}},         {255, {255, 1}},        {256, {255, 2}},           {508, {255, 254}},
        {509, {255, 255, 1}}, {762, {255, 255, 254}}, {763, {255, 255, 255, 1}},
    };
    for (const auto& [gap, coded] : cases) {
        // Value 9 at position 0 and again `gap` further on.
        Bytes d(size_t(gap) + 1, 0);
        d[0] = 9;
        d[size_t(gap)] = 9;
        Bytes expect = {1};
        expect.insert(expect.end(), coded.begin(), coded.end());
        const Bytes plain = plain_encoding(d);
        EXPECT_EQ(list_of(plain, 9), expect) << "gap " << gap;
        EXPECT_EQ(decoded(encode_save(d)), d) << "gap " << gap;
    }
}

TEST(SaveEncoding, EmptyBufferIsRejected) {
    const Bytes file = encode_save({});
    EXPECT_EQ(file.size(), 4u + 257u);
    EXPECT_EQ(decoded(file, DecodeStatus::empty), Bytes{0xEE});
}

TEST(SaveEncoding, RandomDataRoundTrips) {
    std::mt19937 rng(11);
    const size_t sizes[] = {1, 2, 253, 254, 255, 256, 257, 508, 509, 510, 1000, 4096, 70001};
    for (size_t n : sizes) {
        for (int shape = 0; shape < 3; ++shape) {
            Bytes data(n);
            for (auto& b : data) {
                const uint32_t r = rng();
                // Uniform, skewed towards a few values (long gaps for the
                // rest), and a single value with rare intruders.
                b = shape == 0   ? uint8_t(r)
                    : shape == 1 ? uint8_t(r % 7 ? r % 3 : r >> 8)
                                 : uint8_t(r % 600 ? 0x20 : r >> 16);
            }
            const Bytes file = encode_save(data);
            EXPECT_EQ(file[0], 0) << n;
            EXPECT_EQ(file[3], uint8_t(n)) << n;
            EXPECT_EQ(decoded(file), data) << "size " << n << " shape " << shape;
        }
    }
    Bytes all(256 * 3);
    for (size_t i = 0; i < all.size(); ++i) all[i] = uint8_t(i * 37);
    EXPECT_EQ(decoded(encode_save(all)), all);
}

TEST(SaveEncoding, CorruptFilesDeliverNothing) {
    const Bytes data = {0x61, 0x62, 0x61};
    const Bytes good = encode_save(data);

    // A position at N: the second gap of 0x61 made 3 (position 3 of 3).
    Bytes past = good;
    past[4 + 0x61 + 1] = 3 ^ 3;
    EXPECT_EQ(decoded(past, DecodeStatus::corrupt), Bytes{0xEE});

    // A run of 255s carrying the position beyond N.
    Bytes run = plain_encoding(data);
    run.insert(run.begin() + 4, {255, 1});
    for (auto& b : run) b ^= 3;
    EXPECT_EQ(decoded(run, DecodeStatus::corrupt), Bytes{0xEE});

    // The file ends inside a list, or before its header is whole.
    for (size_t cut : {size_t(0), size_t(2), size_t(4), size_t(5), good.size() - 2}) {
        const Bytes cut_file(good.begin(), good.begin() + long(cut));
        EXPECT_EQ(decoded(cut_file, DecodeStatus::corrupt), Bytes{0xEE}) << cut;
    }
    // The last 0 is not needed, and bytes after it are ignored.
    EXPECT_EQ(decoded(Bytes(good.begin(), good.end() - 1)), data);
    Bytes longer = good;
    longer.push_back(0x55);
    EXPECT_EQ(decoded(longer), data);
}
