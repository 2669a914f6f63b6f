// Byte readers and writers, whole-file writes, PNG and WAVE output.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "common/bytes.h"
#include "common/file_io.h"
#include "common/png.h"
#include "common/wav_writer.h"

namespace fs = std::filesystem;

namespace tarv {
namespace {

// A suffix from random_device keeps repeated or parallel runs from sharing a path.
fs::path temp_name(const char* stem) {
    return fs::temp_directory_path() / (stem + std::to_string(std::random_device{}()));
}

TEST(ByteReader, StopsAtTheEndInsteadOfReadingPastIt) {
    // Reads are little-endian unless named be: 34 12 gives 0x1234. Once a read fails, ok() stays
    // false, and later reads give 0 or null even while a byte remains.
    const uint8_t data[] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF};
    ByteReader r(data, sizeof data);
    EXPECT_EQ(r.u16le(), 0x1234);
    EXPECT_EQ(r.u32le(), 0x12345678u);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.u16le(), 0);  // one byte left: fails
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0);
    EXPECT_EQ(r.take(1), nullptr);

    ByteReader s(data, sizeof data);
    // skip(8) over seven bytes fails.
    EXPECT_FALSE(s.skip(8));
    ByteReader t(data, sizeof data);
    // After seek(2), the bytes 78 56 34 12 read big-endian give 0x78563412.
    EXPECT_TRUE(t.seek(2));
    EXPECT_EQ(t.u32be(), 0x78563412u);
}

TEST(ByteWriter, WritesLittleEndianAndPatches) {
    // i16le(-2) writes FE FF. patch_u32le rewrites four bytes already written. Offset 8 would need
    // bytes 8..11 of ten, so it is ignored.
    ByteWriter w;
    w.u32le(0);
    w.i16le(-2);
    w.u32be(0x01020304);
    w.patch_u32le(0, 0xAABBCCDD);
    w.patch_u32le(8, 1);  // out of range: ignored
    const std::vector<uint8_t> want = {0xDD, 0xCC, 0xBB, 0xAA, 0xFE, 0xFF, 1, 2, 3, 4};
    EXPECT_EQ(w.data(), want);
}

TEST(FileIo, AtomicWriteReplacesTheFileWhole) {
    const fs::path dir = temp_name("tarv-io-");
    fs::create_directories(dir);
    const fs::path f = dir / "a.cfg";
    ASSERT_TRUE(write_file_atomic(f, std::string_view("first")));
    // The second write leaves exactly "2nd", with no tail of "first". Only one entry stays in the
    // directory.
    ASSERT_TRUE(write_file_atomic(f, std::string_view("2nd")));
    std::vector<uint8_t> back;
    ASSERT_TRUE(read_whole_file(f, back));
    EXPECT_EQ(std::string(back.begin(), back.end()), "2nd");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    // A missing parent directory makes both the write and the read fail.
    EXPECT_FALSE(write_file_atomic(dir / "missing" / "x", std::string_view("x")));
    EXPECT_FALSE(read_whole_file(dir / "missing", back));
    fs::remove_all(dir);
}

TEST(Png, RoundTripsPixels) {
    // The pitch is 3 words, so the third word of each row is skipped. The top byte is alpha; 0x80
    // and 0x00 both survive the round trip.
    const uint32_t pixels[] = {0xFF102030, 0x80FFFFFF, 0xDEAD0000,  // row 0 (pitch 3)
                               0x00000000, 0x7F00FF00, 0xDEAD0000};
    std::vector<uint8_t> data;
    ASSERT_TRUE(encode_png(pixels, 2, 2, 3, true, data));
    PngImage img;
    ASSERT_TRUE(decode_png(data.data(), data.size(), img));
    ASSERT_EQ(img.width, 2);
    ASSERT_EQ(img.height, 2);
    EXPECT_EQ(img.pixels, (std::vector<uint32_t>{0xFF102030, 0x80FFFFFF, 0x00000000, 0x7F00FF00}));
    // Without alpha the top byte is dropped and reads back opaque.
    ASSERT_TRUE(encode_png(pixels, 2, 1, 3, false, data));
    ASSERT_TRUE(decode_png(data.data(), data.size(), img));
    EXPECT_EQ(img.pixels, (std::vector<uint32_t>{0xFF102030, 0xFFFFFFFF}));
    // Garbage and truncated files are refused.
    EXPECT_FALSE(decode_png(data.data(), data.size() / 2, img));
    const uint8_t junk[] = {1, 2, 3};
    EXPECT_FALSE(decode_png(junk, sizeof junk, img));
}

TEST(Wav, HeaderDescribesStereo16BitPcm) {
    const int16_t samples[] = {1, -1, 32767, -32768};
    // Two stereo frames make four samples, or 8 data bytes, after a 44-byte header: 52 bytes in
    // all. The RIFF size is 36 plus the data size.
    const auto bytes = encode_wav(samples, 2, 44100, 2);
    ASSERT_EQ(bytes.size(), 44u + 8u);
    ByteReader r(bytes);
    EXPECT_EQ(r.bytes(4), "RIFF");
    EXPECT_EQ(r.u32le(), 36u + 8u);
    EXPECT_EQ(r.bytes(8), "WAVEfmt ");
    EXPECT_EQ(r.u32le(), 16u);
    EXPECT_EQ(r.u16le(), 1);  // PCM
    EXPECT_EQ(r.u16le(), 2);  // channels
    EXPECT_EQ(r.u32le(), 44100u);
    // The byte rate is 44100 frames times 4 bytes per frame (2 channels of 2 bytes), and the block
    // align is 4.
    EXPECT_EQ(r.u32le(), 44100u * 4);
    EXPECT_EQ(r.u16le(), 4);
    EXPECT_EQ(r.u16le(), 16);
    EXPECT_EQ(r.bytes(4), "data");
    EXPECT_EQ(r.u32le(), 8u);
    EXPECT_EQ(r.i16le(), 1);
    EXPECT_EQ(r.i16le(), -1);

    // The streamed writer ends with the same bytes.
    const fs::path f = temp_name("tarv-wav-");
    WavWriter w;
    ASSERT_TRUE(w.open(f, 44100, 2));
    // Each write call adds one frame of two samples. After close the file holds the same bytes as
    // encode_wav.
    ASSERT_TRUE(w.write(samples, 1));
    ASSERT_TRUE(w.write(samples + 2, 1));
    ASSERT_TRUE(w.close());
    std::vector<uint8_t> back;
    ASSERT_TRUE(read_whole_file(f, back));
    fs::remove(f);
    EXPECT_EQ(back, bytes);
}

}  // namespace
}  // namespace tarv
