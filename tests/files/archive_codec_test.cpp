// The packing scheme: token semantics, safety limits of the unpacker and
// round trips through the packer.
#include "files/archive_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using tarv::archive::pack;
using tarv::archive::unpack;

namespace {

std::vector<uint8_t> unpack_all(const std::vector<uint8_t>& in, size_t capacity) {
    std::vector<uint8_t> out(capacity);
    out.resize(unpack(in.data(), in.size(), out.data(), out.size()));
    return out;
}

// Inputs long enough to reach the unpacker's word-at-a-time loop too.
std::vector<uint8_t> with_padding(std::vector<uint8_t> tokens, size_t pad) {
    std::vector<uint8_t> v(pad, 0x20);
    v.insert(v.end(), tokens.begin(), tokens.end());
    return v;
}

}  // namespace

TEST(ArchiveCodec, TokensUnpackAsDocumented) {
    EXPECT_EQ(unpack_all({0x41, 0xFF, 0xFF, 0xFF, 0x01}, 64),
              (std::vector<uint8_t>{0x41, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(unpack_all({0x61, 0x62, 0xFF, 0x04}, 64),
              (std::vector<uint8_t>{0x61, 0x62, 0x61, 0x62, 0x61}));
    // d = 0xFE: length 5 from 64 back, the farthest codable copy.
    std::vector<uint8_t> in;
    for (int i = 0; i < 64; ++i) in.push_back(uint8_t(i));
    in.push_back(0xFF);
    in.push_back(0xFE);
    std::vector<uint8_t> out = unpack_all(in, 200);
    ASSERT_EQ(out.size(), 69u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 64, out.end()),
              (std::vector<uint8_t>{0, 1, 2, 3, 4}));
    // The same streams behind a run of literals (the fast loop).
    for (size_t pad : {size_t(7), size_t(8), size_t(13), size_t(64)}) {
        std::vector<uint8_t> got =
            unpack_all(with_padding({0x61, 0x62, 0xFF, 0x04, 0x7A}, pad), 200);
        std::vector<uint8_t> want(pad, 0x20);
        for (uint8_t b : {0x61, 0x62, 0x61, 0x62, 0x61, 0x7A}) want.push_back(b);
        EXPECT_EQ(got, want) << pad;
    }
}

TEST(ArchiveCodec, UnpackStopsAtBadTokensAndFullOutput) {
    // A copy reaching before the start of the output ends the unpacking.
    EXPECT_EQ(unpack_all({0x41, 0xFF, 0x04, 0x42}, 64), (std::vector<uint8_t>{0x41}));
    EXPECT_EQ(unpack_all({0xFF, 0x00}, 64), (std::vector<uint8_t>{}));
    // A lone 0xFF at the end.
    EXPECT_EQ(unpack_all({0x41, 0x42, 0xFF}, 64), (std::vector<uint8_t>{0x41, 0x42}));
    // Output room is never exceeded, neither by literals nor by a copy.
    EXPECT_EQ(unpack_all({1, 2, 3, 4, 5}, 3), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(unpack_all({7, 0xFF, 0x03}, 4), (std::vector<uint8_t>{7, 7, 7, 7}));
    std::vector<uint8_t> long_run(40, 0x33);
    for (int i = 0; i < 20; ++i) {
        long_run.push_back(0xFF);
        long_run.push_back(0x7F);
    }
    for (size_t cap : {size_t(0), size_t(1), size_t(41), size_t(45), size_t(100)}) {
        std::vector<uint8_t> out(cap + 16, 0xEE);
        size_t n = unpack(long_run.data(), long_run.size(), out.data(), cap);
        EXPECT_EQ(n, cap);
        for (size_t k = cap; k < out.size(); ++k) ASSERT_EQ(out[k], 0xEE) << cap;
    }
}

TEST(ArchiveCodec, PackRoundTripsAndNeverExpandsBeyondEscapes) {
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> inputs;
    inputs.push_back({});
    inputs.push_back({0xFF});
    inputs.push_back(std::vector<uint8_t>(1000, 0xFF));
    inputs.push_back(std::vector<uint8_t>(1000, 0x00));
    std::vector<uint8_t> random(5000);
    for (auto& b : random) b = uint8_t(rng());
    inputs.push_back(random);
    // Period 64: every copy must come from exactly 64 back, where a length
    // of 6 cannot be coded.
    std::vector<uint8_t> period64(4096);
    for (size_t i = 0; i < period64.size(); ++i) period64[i] = uint8_t((i % 64) * 3);
    inputs.push_back(period64);
    std::string text;
    for (int i = 0; i < 200; ++i) text += "message " + std::to_string(i % 17) + " \xFF\xFE;\n";
    inputs.emplace_back(text.begin(), text.end());
    std::vector<uint8_t> small_alphabet(20000);
    for (auto& b : small_alphabet) b = uint8_t(0xFC + rng() % 4);
    inputs.push_back(small_alphabet);

    for (const auto& in : inputs) {
        std::vector<uint8_t> packed = pack(in);
        size_t escapes = size_t(std::count(in.begin(), in.end(), 0xFF));
        EXPECT_LE(packed.size(), in.size() + escapes);
        EXPECT_EQ(unpack_all(packed, in.size()), in);
    }
    EXPECT_LT(pack(inputs[3]).size(), 400u);  // zeros: six bytes per two
    EXPECT_LT(pack(period64).size(), 3000u);  // copies of five from 64 back
}
