// The save buffer: growth and its rounding, reads that stop at the end,
// writes that grow it, and plain and encoded files on disk, including saves
// that fail without harming the file already there.
#include "files/save_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace tarv;

namespace {

using Bytes = std::vector<uint8_t>;

SaveBuffer buffer_of(const Bytes& bytes) {
    SaveBuffer b;
    grow(b, int64_t(bytes.size()));
    std::memcpy(b.data.data(), bytes.data(), bytes.size());
    return b;
}

Bytes valid(const SaveBuffer& b) {
    return Bytes(b.data.begin(), b.data.begin() + b.size);
}

size_t files_in(const fs::path& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

}  // namespace

TEST(SaveBuffer, GrowAllocatesExactlyThenRoundsAndShrinks) {
    SaveBuffer b;
    ASSERT_TRUE(grow(b, 10));
    EXPECT_EQ(b.data.size(), 10u);
    EXPECT_EQ(b.size, 10);
    for (int i = 0; i < 10; ++i) b.data[size_t(i)] = uint8_t(i + 1);

    ASSERT_TRUE(grow(b, 11));
    EXPECT_EQ(b.data.size(), 4096u);
    ASSERT_TRUE(grow(b, 4097));
    EXPECT_EQ(b.data.size(), 8192u);
    EXPECT_EQ(b.size, 4097);
    ASSERT_TRUE(grow(b, 5));
    EXPECT_EQ(b.data.size(), 4096u);
    EXPECT_EQ(b.size, 5);
    // What fits is kept through every change.
    EXPECT_EQ(valid(b), (Bytes{1, 2, 3, 4, 5}));

    ASSERT_TRUE(grow(b, 0));
    EXPECT_TRUE(b.data.empty());
    EXPECT_EQ(b.size, 0);
    ASSERT_TRUE(grow(b, -3));
    EXPECT_EQ(b.size, 0);
    // An impossible size fails and leaves the buffer empty.
    ASSERT_TRUE(grow(b, 100));
    EXPECT_FALSE(grow(b, int64_t(1) << 62));
    EXPECT_TRUE(b.data.empty());
    EXPECT_EQ(b.size, 0);
}

TEST(SaveBuffer, ReadsStopAtTheEnd) {
    SaveBuffer b = buffer_of({1, 0, 0, 0, 'a', 'b', 0, 'c', 'd', 9, 9});
    uint32_t word = 0;
    ASSERT_TRUE(read_u32(b, word));
    EXPECT_EQ(word, 1u);
    EXPECT_EQ(read_string(b), "ab");
    EXPECT_EQ(b.pos, 7);
    // Fewer than 4 bytes left: no word, pos unchanged.
    b.pos = 8;
    EXPECT_FALSE(read_u32(b, word));
    float f;
    EXPECT_FALSE(read_f32(b, f));
    EXPECT_EQ(b.pos, 8);
    uint8_t dest[16] = {};
    EXPECT_EQ(read_bytes(b, 10, dest), 3);
    EXPECT_EQ(dest[0], 'd');
    EXPECT_TRUE(at_end(b));
    EXPECT_EQ(read_bytes(b, 10, dest), 0);
    EXPECT_EQ(read_string(b), "");

    // A string without a terminator stops at the end.
    b.pos = 7;
    EXPECT_EQ(read_string(b), std::string("cd\x09\x09"));
    EXPECT_EQ(b.pos, b.size);

    // The capacity beyond size is never read.
    ASSERT_TRUE(grow(b, 4096 + 3));
    ASSERT_TRUE(grow(b, 6));
    b.pos = 4;
    EXPECT_FALSE(read_u32(b, word));
    EXPECT_EQ(read_bytes(b, 100, dest), 2);
    b.pos = -1;
    EXPECT_TRUE(at_end(b));
    EXPECT_EQ(read_bytes(b, 4, dest), 0);
    EXPECT_FALSE(read_u32(b, word));
}

TEST(SaveBuffer, WritesGrowAndReadBack) {
    SaveBuffer b;
    ASSERT_TRUE(write_u32(b, 0xA1B2C3D4));
    ASSERT_TRUE(write_f32(b, -2.5f));
    const uint8_t text[] = {'x', 'y', 0};
    ASSERT_TRUE(write_bytes(b, text, 3));
    EXPECT_EQ(b.size, 11);
    EXPECT_EQ(b.pos, 11);
    EXPECT_EQ(b.data[0], 0xD4);
    EXPECT_EQ(b.data[3], 0xA1);
    // Overwriting inside keeps the size.
    b.pos = 0;
    ASSERT_TRUE(write_u32(b, 7));
    EXPECT_EQ(b.size, 11);

    b.pos = 0;
    uint32_t w;
    float f;
    ASSERT_TRUE(read_u32(b, w));
    ASSERT_TRUE(read_f32(b, f));
    EXPECT_EQ(w, 7u);
    EXPECT_EQ(f, -2.5f);
    EXPECT_EQ(read_string(b), "xy");

    // Many small writes: everything lands where written.
    SaveBuffer big;
    for (uint32_t i = 0; i < 5000; ++i) ASSERT_TRUE(write_u32(big, i));
    EXPECT_EQ(big.size, 20000);
    EXPECT_EQ(big.data.size(), 20480u);
    big.pos = 4 * 4321;
    ASSERT_TRUE(read_u32(big, w));
    EXPECT_EQ(w, 4321u);
}

TEST(SaveFiles, PlainAndEncodedRoundTrip) {
    files_test::TempFolder dir;
    std::mt19937 rng(5);
    Bytes bytes(3000);
    for (auto& c : bytes) c = uint8_t(rng() % 5 ? 'a' + rng() % 20 : rng());
    SaveBuffer b = buffer_of(bytes);
    b.pos = 17;

    ASSERT_EQ(save_plain(b, dir.path() / "p.dat"), SaveStatus::ok);
    ASSERT_EQ(save_encoded(b, dir.path() / "e.dat"), SaveStatus::ok);
    EXPECT_EQ(files_test::read_text(dir.path() / "p.dat"), std::string(bytes.begin(), bytes.end()));
    const std::string enc = files_test::read_text(dir.path() / "e.dat");
    EXPECT_EQ(Bytes(enc.begin(), enc.end()), encode_save(bytes));

    SaveBuffer plain, encoded;
    plain.pos = encoded.pos = 9;
    ASSERT_TRUE(load_plain(plain, dir.path() / "p.dat"));
    DecodeStatus status = DecodeStatus::corrupt;
    ASSERT_TRUE(load_encoded(encoded, dir.path() / "e.dat", &status));
    EXPECT_EQ(status, DecodeStatus::ok);
    EXPECT_EQ(valid(plain), bytes);
    EXPECT_EQ(valid(encoded), bytes);
    EXPECT_EQ(plain.pos, 0);
    EXPECT_EQ(encoded.pos, 0);
    EXPECT_EQ(files_in(dir.path()), 2u);
}

TEST(SaveFiles, RejectedLoadsLeaveAnEmptyBuffer) {
    files_test::TempFolder dir;
    SaveBuffer b = buffer_of({1, 2, 3});
    EXPECT_FALSE(load_plain(b, dir.path() / "missing.dat"));
    EXPECT_EQ(b.size, 0);

    SaveBuffer empty;
    ASSERT_EQ(save_encoded(empty, dir.path() / "empty.dat"), SaveStatus::ok);
    b = buffer_of({1, 2, 3});
    DecodeStatus status = DecodeStatus::ok;
    EXPECT_FALSE(load_encoded(b, dir.path() / "empty.dat", &status));
    EXPECT_EQ(status, DecodeStatus::empty);
    EXPECT_EQ(b.size, 0);

    Bytes bad = encode_save(Bytes{0x61, 0x62, 0x61});
    bad.resize(bad.size() - 10);
    files_test::write_bytes(dir.path() / "cut.dat", bad);
    b = buffer_of({1, 2, 3});
    EXPECT_FALSE(load_encoded(b, dir.path() / "cut.dat", &status));
    EXPECT_EQ(status, DecodeStatus::corrupt);
    EXPECT_EQ(b.size, 0);

    // A plain empty file is a valid, empty load.
    files_test::write_bytes(dir.path() / "zero.dat", {});
    EXPECT_TRUE(load_plain(b, dir.path() / "zero.dat"));
    EXPECT_EQ(b.size, 0);
}

TEST(SaveFiles, FailedSavesKeepTheOldFileAndLeaveNoTemporary) {
    files_test::TempFolder dir;
    SaveBuffer b = buffer_of({1, 2, 3, 4});

    // No folder to create the file in.
    EXPECT_EQ(save_plain(b, dir.path() / "nowhere" / "x.dat"), SaveStatus::not_created);
    EXPECT_EQ(save_encoded(b, dir.path() / "nowhere" / "x.dat"), SaveStatus::not_created);

    // A folder in the way of the target: the data is written but cannot
    // take its place.
    const fs::path in_way = dir.path() / "slot.dat";
    fs::create_directories(in_way / "inner");
    EXPECT_EQ(save_plain(b, in_way), SaveStatus::short_write);
    EXPECT_EQ(save_encoded(b, in_way), SaveStatus::short_write);
    EXPECT_TRUE(fs::is_directory(in_way / "inner"));
    EXPECT_EQ(files_in(dir.path()), 1u);

    // A save over an existing file replaces it whole.
    const fs::path target = dir.path() / "save.dat";
    files_test::write_bytes(target, {9, 9});
    ASSERT_EQ(save_plain(b, target), SaveStatus::ok);
    EXPECT_EQ(files_test::read_text(target), std::string("\1\2\3\4"));
    EXPECT_EQ(files_in(dir.path()), 2u);
}
