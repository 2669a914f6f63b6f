// The Ogg decoder's open errors and their log entries, hostile data while
// playing, the duration from the last page, and the 16-bit conversion.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/error_log.h"
#include "sound/ogg_convert.h"
#include "sound/ogg_decoder.h"
#include "sound/ogg_loop_tags.h"
#include "sound/ogg_test_encoder.h"

namespace tarv {
namespace {

namespace fs = std::filesystem;

// An error log in a fresh folder whose entries can be read back.
struct LogFolder {
    fs::path dir;
    ErrorLog log;
    LogFolder() {
        dir = fs::temp_directory_path() /
              ("tarv_ogg_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "save");
        log.install_folder = dir;
    }
    ~LogFolder() { fs::remove_all(dir); }
    std::string text() const {
        std::ifstream in(dir / "save" / "tarv_error.log", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// One Ogg page with a correct checksum.
std::vector<uint8_t> make_page(const std::vector<uint8_t>& lacing, const std::vector<uint8_t>& body,
                               uint8_t flags = 2, uint8_t version = 0, uint32_t pageno = 0) {
    std::vector<uint8_t> header(27 + lacing.size(), 0);
    std::memcpy(header.data(), "OggS", 4);
    header[4] = version;
    header[5] = flags;
    const uint32_t serial = 0x5eed;  // as the test encoder's streams
    std::memcpy(&header[14], &serial, 4);
    std::memcpy(&header[18], &pageno, 4);
    header[26] = uint8_t(lacing.size());
    std::memcpy(&header[27], lacing.data(), lacing.size());
    std::vector<uint8_t> page_bytes = header;
    page_bytes.insert(page_bytes.end(), body.begin(), body.end());
    ogg_page page{page_bytes.data(), long(header.size()), page_bytes.data() + header.size(),
                  long(body.size())};
    ogg_page_checksum_set(&page);
    return page_bytes;
}

std::vector<uint8_t> one_packet_page(const std::string& packet, uint8_t flags = 2,
                                     uint8_t version = 0, uint32_t pageno = 0) {
    return make_page({uint8_t(packet.size())}, std::vector<uint8_t>(packet.begin(), packet.end()),
                     flags, version, pageno);
}

std::vector<uint8_t> small_file(std::vector<std::pair<std::string, std::string>> comments = {},
                                int64_t frames = 44100) {
    OggEncodeOptions options;
    options.comments = std::move(comments);
    return encode_ogg(test::music_signal(frames, 2, 44100), options);
}

// Offsets of every page start in an encoded file.
std::vector<size_t> page_starts(const std::vector<uint8_t>& file) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 <= file.size(); ++i)
        if (std::memcmp(&file[i], "OggS", 4) == 0) starts.push_back(i);
    return starts;
}

int open_with_log(std::vector<uint8_t> data, LogFolder& folder) {
    OggDecoder decoder(std::move(data), &folder.log);
    return decoder.open();
}

TEST(OggOpen, ErrorCodesAndTheirLogEntries) {
    {
        LogFolder folder;
        EXPECT_EQ(open_with_log({'n', 'o', 't', ' ', 'o', 'g', 'g'}, folder), -2);
        EXPECT_NE(folder.text().find("Sndskip\nerror1\n"), std::string::npos) << folder.text();
    }
    {
        LogFolder folder;  // empty data: the sync state has no buffer to give
        EXPECT_EQ(open_with_log({}, folder), -7);
        EXPECT_NE(folder.text().find("Sndskip\nerror7\n"), std::string::npos);
    }
    {
        LogFolder folder;  // a page of a stream structure version the stream refuses
        EXPECT_EQ(open_with_log(one_packet_page("\x01vorbis", 2, 1), folder), -3);
        EXPECT_NE(folder.text().find("Sndskip\nerror2\n"), std::string::npos);
    }
    {
        LogFolder folder;  // a page holding only the start of a packet
        EXPECT_EQ(open_with_log(make_page({255}, std::vector<uint8_t>(255, 1)), folder), -4);
        EXPECT_NE(folder.text().find("Sndskip\nerror3\n"), std::string::npos);
    }
    {
        LogFolder folder;  // a packet that is not a Vorbis header
        EXPECT_EQ(open_with_log(one_packet_page("\x01speex!"), folder), -5);
        EXPECT_NE(folder.text().find("Sndskip\nerror4\n"), std::string::npos);
    }
    const auto file = small_file();
    const auto starts = page_starts(file);
    ASSERT_GE(starts.size(), 3u);
    {
        LogFolder folder;  // only the first page: the other headers never come
        EXPECT_EQ(open_with_log({file.begin(), file.begin() + long(starts[1])}, folder), -6);
        EXPECT_NE(folder.text().find("Sndskip\nerror6\n"), std::string::npos);
    }
    {
        LogFolder folder;  // cut inside the setup header
        EXPECT_EQ(open_with_log({file.begin(), file.begin() + long(starts[1]) + 200}, folder), -6);
    }
    {
        LogFolder folder;  // a broken comment header after a good first page
        std::vector<uint8_t> data(file.begin(), file.begin() + long(starts[1]));
        const auto bad = one_packet_page("\x03vorbis\xff\xff\xff\xff", 0, 0, 1);
        data.insert(data.end(), bad.begin(), bad.end());
        EXPECT_EQ(open_with_log(data, folder), -8);
        EXPECT_NE(folder.text().find("Sndskip\nerror5\n"), std::string::npos);
    }
    {
        LogFolder folder;  // a good file logs nothing
        EXPECT_EQ(open_with_log(file, folder), 0);
        EXPECT_EQ(folder.text(), "");
    }
}

TEST(OggOpen, DurationFromTheLastPageGranule) {
    auto file = small_file();
    const auto starts = page_starts(file);
    const int64_t granule = 441000;
    std::memcpy(&file[starts.back() + 6], &granule, 8);
    OggDecoder decoder(file, nullptr);
    ASSERT_EQ(decoder.open(), 0);
    EXPECT_EQ(decoder.duration_ms(), 10000u);

    // Truncated toward zero: 44099 frames are 999 ms.
    const int64_t short_granule = 44099;
    std::memcpy(&file[starts.back() + 6], &short_granule, 8);
    OggDecoder shorter(file, nullptr);
    ASSERT_EQ(shorter.open(), 0);
    EXPECT_EQ(shorter.duration_ms(), 999u);

    // An unpatched file reports the length it was encoded with.
    OggDecoder plain(small_file({}, 88200), nullptr);
    ASSERT_EQ(plain.open(), 0);
    EXPECT_EQ(plain.duration_ms(), 2000u);
}

TEST(OggPlayback, HostileDataNeverStopsTheFill) {
    const auto file = small_file({}, 88200);
    const auto starts = page_starts(file);
    ASSERT_GE(starts.size(), 6u);
    std::vector<uint8_t> block(32768);

    // Garbage in place of a page in the middle: logged, and the fills go on.
    {
        LogFolder folder;
        auto broken = file;
        for (size_t i = starts[4]; i < starts[5]; ++i) broken[i] = uint8_t(i * 7);
        OggDecoder decoder(broken, &folder.log);
        ASSERT_EQ(decoder.open(), 0);
        for (int i = 0; i < 20; ++i) decoder.fill(block.data(), block.size(), true);
        EXPECT_NE(folder.text().find("Sndcopy\nerror8\n"), std::string::npos);
        EXPECT_GT(decoder.samples_done(), 0);
    }
    // Data cut in the middle of a page ends like the end of the data.
    {
        OggDecoder decoder({file.begin(), file.begin() + long(starts[5]) + 100}, nullptr);
        ASSERT_EQ(decoder.open(), 0);
        bool ended = false;
        for (int i = 0; i < 20 && !ended; ++i)
            ended = decoder.fill(block.data(), block.size(), false);
        EXPECT_TRUE(ended);
    }
    // Headers and no audio at all: a looping fill ends in silence instead
    // of restarting forever, and so does a fill that keeps nothing.
    for (auto comments : {std::vector<std::pair<std::string, std::string>>{},
                          {{"LOOPEND", "0"}},
                          {{"LOOPSTART", "10"}, {"LOOPEND", "5"}}}) {
        std::vector<uint8_t> headers_only(file.begin(), file.begin() + long(starts[2]));
        OggDecoder decoder(comments.empty() ? headers_only : small_file(comments), nullptr);
        ASSERT_EQ(decoder.open(), 0);
        std::fill(block.begin(), block.end(), 0xaa);
        for (int i = 0; i < 4; ++i) decoder.fill(block.data(), block.size(), true);
        if (comments.size() != 2) {
            for (uint8_t b : block) ASSERT_EQ(b, 0);
        }
    }
    // A fill before a successful open is silence.
    {
        OggDecoder decoder({1, 2, 3}, nullptr);
        EXPECT_NE(decoder.open(), 0);
        std::fill(block.begin(), block.end(), 0xaa);
        EXPECT_TRUE(decoder.fill(block.data(), block.size(), true));
        for (uint8_t b : block) ASSERT_EQ(b, 0);
    }
}

TEST(OggConvert, UnitGainFromTheFloatBits) {
    EXPECT_EQ(sample_at_unit_gain(0.0f), 0);
    EXPECT_EQ(sample_at_unit_gain(std::ldexp(1.0f, -15)), 1);
    EXPECT_EQ(sample_at_unit_gain(std::nextafter(std::ldexp(1.0f, -15), 0.0f)), 0);
    EXPECT_EQ(sample_at_unit_gain(1e-30f), 0);
    EXPECT_EQ(sample_at_unit_gain(0.5f), 16384);
    EXPECT_EQ(sample_at_unit_gain(-0.5f), -16384);
    // Truncated, not rounded: 0.99999 * 32768 = 32767.67.
    EXPECT_EQ(sample_at_unit_gain(0.99999f), 32767);
    EXPECT_EQ(sample_at_unit_gain(0.3f), 9830);  // 9830.4
    EXPECT_EQ(sample_at_unit_gain(-0.3f), -9830);
    EXPECT_EQ(sample_at_unit_gain(1.0f), 32767);
    EXPECT_EQ(sample_at_unit_gain(-1.0f), -32767);
    EXPECT_EQ(sample_at_unit_gain(1.7f), 32767);
    EXPECT_EQ(sample_at_unit_gain(5000.0f), 32767);
    EXPECT_EQ(sample_at_unit_gain(-5000.0f), -32767);
    EXPECT_EQ(sample_at_unit_gain(INFINITY), 32767);
}

// The conversion against the rule as written on the bits (significand with
// its leading 1, shifted right by 135 - exponent capped to 0..24, at most
// 32767, then the sign), over a spread of every exponent, NaNs and
// denormals included.
TEST(OggConvert, UnitGainMatchesTheBitRuleForAnyFloat) {
    auto rule = [](uint32_t bits) {
        const int32_t exponent = int32_t((bits >> 23) & 0xff);
        const uint32_t significand = (bits & 0x7fffff) | 0x800000;
        const int32_t shift = std::clamp(135 - exponent, 0, 24);
        const int32_t value = int32_t(std::min(significand >> shift, 32767u));
        return int16_t((bits >> 31) ? -value : value);
    };
    for (uint64_t bits = 0; bits <= 0xffffffffu; bits += 65521) {
        const float x = std::bit_cast<float>(uint32_t(bits));
        ASSERT_EQ(sample_at_unit_gain(x), rule(uint32_t(bits))) << std::hex << bits;
        const uint32_t near_step = uint32_t(bits) | 0x7f;  // low significand bits set
        ASSERT_EQ(sample_at_unit_gain(std::bit_cast<float>(near_step)), rule(near_step))
            << std::hex << near_step;
    }
    for (uint32_t bits : {0x7fc00000u, 0xffc00000u, 0x7f800001u, 0x00000001u, 0x80000000u,
                          0x47000000u, 0x46ffffffu, 0x38000000u, 0x37ffffffu})
        ASSERT_EQ(sample_at_unit_gain(std::bit_cast<float>(bits)), rule(bits)) << std::hex << bits;
}

TEST(OggConvert, OtherGainsMultiplyAndClamp) {
    EXPECT_EQ(sample_at_gain(0.5f, 0.5), 8191);    // 8191.75
    EXPECT_EQ(sample_at_gain(-0.5f, 0.5), -8191);  // toward zero
    EXPECT_EQ(sample_at_gain(1.0f, 0.25), 8191);
    EXPECT_EQ(sample_at_gain(0.0f, 2.0), 0);
    // The clamps start a little inside full scale.
    const double full = 32767.0;
    EXPECT_EQ(sample_at_gain(1.0f, 32727.0 / full), 32727);
    EXPECT_EQ(sample_at_gain(1.0f, 32728.0 / full), 32767);
    EXPECT_EQ(sample_at_gain(-1.0f, 32728.0 / full), -32728);
    EXPECT_EQ(sample_at_gain(-1.0f, 32729.0 / full), -32768);
    EXPECT_EQ(sample_at_gain(3.0f, 2.0), 32767);
    EXPECT_EQ(sample_at_gain(-3.0f, 2.0), -32768);
    EXPECT_EQ(sample_at_gain(NAN, 2.0), 0);

    // Frames: left low, right high; other channel counts use the first.
    float left[2] = {0.5f, -1.0f}, right[2] = {0.25f, 0.0f};
    float* stereo[2] = {left, right};
    uint8_t out[8];
    convert_frames(stereo, 2, 1, 1, 1.0, out);
    EXPECT_EQ(out[0] | out[1] << 8, 0x8001);  // -32767
    EXPECT_EQ(out[2] | out[3] << 8, 0);
    convert_frames(stereo, 1, 0, 2, 1.0, out);
    EXPECT_EQ(out[0] | out[1] << 8, 16384);
    EXPECT_EQ(out[2] | out[3] << 8, 16384);
    convert_frames(stereo, 2, 0, 1, 0.5, out);
    EXPECT_EQ(out[2] | out[3] << 8, 4095);
}

TEST(OggLoopTags, Numbers) {
    EXPECT_EQ(parse_loop_number("44100"), 44100);
    EXPECT_EQ(parse_loop_number("+12"), 12);
    EXPECT_EQ(parse_loop_number("-12"), -12);
    EXPECT_EQ(parse_loop_number("123abc"), 123);
    EXPECT_EQ(parse_loop_number("abc"), 0);
    EXPECT_EQ(parse_loop_number(""), 0);
    EXPECT_EQ(parse_loop_number("99999999999999999999999"), INT64_MAX);
    LoopPoints points;
    EXPECT_FALSE(points.jumps());
    points.end = 10;
    EXPECT_TRUE(points.jumps());
    points.start = 10;
    EXPECT_FALSE(points.jumps());
}

}  // namespace
}  // namespace tarv
