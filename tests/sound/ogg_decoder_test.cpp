// The Ogg decoder on streams encoded here: loop points, end of data,
// channel layouts and rates, duration, and the quick loop jump.
#include "sound/ogg_decoder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sound/ogg_test_encoder.h"

namespace tarv {
namespace {

using test::music_signal;

constexpr size_t kBlock = 32768;
constexpr int64_t kBlockFrames = kBlock / 4;

using Frames = std::vector<uint32_t>;

// Decodes `blocks` blocks of 32 KiB into frames.
Frames decode(OggDecoder& decoder, int blocks, bool loop, bool* ended = nullptr) {
    Frames frames(size_t(blocks) * kBlockFrames);
    std::vector<uint8_t> block(kBlock);
    for (int b = 0; b < blocks; ++b) {
        const bool end = decoder.fill(block.data(), kBlock, loop);
        if (ended && end) *ended = true;
        std::memcpy(&frames[size_t(b) * kBlockFrames], block.data(), kBlock);
    }
    return frames;
}

Frames decode_file(const std::vector<uint8_t>& file, int blocks, bool loop) {
    OggDecoder decoder(file, nullptr);
    EXPECT_EQ(decoder.open(), 0);
    return decode(decoder, blocks, loop);
}

std::vector<uint8_t> stereo_file(int64_t frames,
                                 std::vector<std::pair<std::string, std::string>> comments = {}) {
    OggEncodeOptions options;
    options.comments = std::move(comments);
    return encode_ogg(music_signal(frames, 2, 44100), options);
}

// The frames [from, to) of `reference` must equal `got` starting at `at`.
void expect_run(const Frames& got, size_t at, const Frames& reference, size_t from, size_t to) {
    ASSERT_LE(at + (to - from), got.size());
    ASSERT_LE(to, reference.size());
    for (size_t i = from; i < to; ++i) {
        if (got[at + i - from] != reference[i]) {
            FAIL() << "frame " << at + i - from << " differs from reference frame " << i;
        }
    }
}

TEST(OggDecoder, LoopStartAndLengthPlayTheLoopWithoutGapOrRepeat) {
    const int64_t total = 180000;
    const auto plain = stereo_file(total);
    const auto tagged = stereo_file(total, {{"LOOPSTART", "44100"}, {"LOOPLENGTH", "88200"}});
    const Frames reference = decode_file(plain, 30, false);
    // The same signal, so the same encoding apart from the comments.
    const Frames looped = decode_file(tagged, 40, true);
    expect_run(looped, 0, reference, 0, 132300);
    expect_run(looped, 132300, reference, 44100, 132300);
    expect_run(looped, 132300 + 88200, reference, 44100, 132300);
    // Without the loop flag the loop points still apply.
    const Frames once = decode_file(tagged, 30, false);
    expect_run(once, 132300, reference, 44100, 132300);
}

TEST(OggDecoder, LoopTagVariants) {
    const int64_t total = 100000;
    const Frames reference = decode_file(stereo_file(total), 14, false);
    // LOOPLENGTH wins over LOOPEND.
    const Frames both = decode_file(
        stereo_file(total, {{"LOOPSTART", "1000"}, {"LOOPEND", "90000"}, {"LOOPLENGTH", "20000"}}),
        10, true);
    expect_run(both, 0, reference, 0, 21000);
    expect_run(both, 21000, reference, 1000, 21000);
    // LOOPEND alone loops back to frame 0.
    const Frames end_only = decode_file(stereo_file(total, {{"LOOPEND", "30000"}}), 10, true);
    expect_run(end_only, 0, reference, 0, 30000);
    expect_run(end_only, 30000, reference, 0, 30000);
    // LOOPSTART alone changes nothing: the end of data restarts at 0.
    const Frames start_only = decode_file(stereo_file(total, {{"LOOPSTART", "5000"}}), 14, true);
    expect_run(start_only, 0, reference, 0, size_t(total));
    expect_run(start_only, size_t(total), reference, 0, 10000);
    // A start not below the end means no jump at all.
    const Frames reversed =
        decode_file(stereo_file(total, {{"LOOPSTART", "50000"}, {"LOOPEND", "40000"}}), 14, false);
    expect_run(reversed, 0, reference, 0, 40000);
    // Lower-case tags are the same comments.
    const Frames lower =
        decode_file(stereo_file(total, {{"loopstart", "1000"}, {"looplength", "20000"}}), 10, true);
    EXPECT_EQ(lower, both);
}

TEST(OggDecoder, EndOfDataSilenceOrRestart) {
    const int64_t total = 50000;
    const auto file = stereo_file(total);
    OggDecoder decoder(file, nullptr);
    ASSERT_EQ(decoder.open(), 0);
    bool ended = false;
    const Frames once = decode(decoder, 8, false, &ended);
    EXPECT_TRUE(ended);
    EXPECT_EQ(decoder.samples_done(), total);
    for (size_t i = size_t(total); i < once.size(); ++i) ASSERT_EQ(once[i], 0u) << i;
    // Some of the last frames are not silent: the signal was decoded to the end.
    bool sound = false;
    for (size_t i = size_t(total) - 100; i < size_t(total); ++i) sound |= once[i] != 0;
    EXPECT_TRUE(sound);
    // A looping stream without tags starts over at frame 0.
    OggDecoder looping(file, nullptr);
    ASSERT_EQ(looping.open(), 0);
    bool loop_ended = false;
    const Frames twice = decode(looping, 13, true, &loop_ended);
    EXPECT_FALSE(loop_ended);
    expect_run(twice, 0, once, 0, size_t(total));
    expect_run(twice, size_t(total), once, 0, size_t(total));
}

TEST(OggDecoder, MonoAndOtherRates) {
    OggEncodeOptions mono;
    mono.channels = 1;
    const auto mono_file = encode_ogg(music_signal(30000, 1, 44100), mono);
    const Frames frames = decode_file(mono_file, 4, false);
    bool sound = false;
    for (uint32_t f : frames) {
        ASSERT_EQ(f & 0xffff, f >> 16);
        sound |= f != 0;
    }
    EXPECT_TRUE(sound);

    // A 22050 Hz stream is not resampled: a block holds as many of its
    // frames as of a 44100 Hz stream's, so it plays at double speed.
    OggEncodeOptions slow;
    slow.rate = 22050;
    const int64_t total = 22050 * 2;
    OggDecoder decoder(encode_ogg(music_signal(total, 2, 22050), slow), nullptr);
    ASSERT_EQ(decoder.open(), 0);
    std::vector<uint8_t> block(kBlock);
    decoder.fill(block.data(), kBlock, false);
    EXPECT_EQ(decoder.samples_done(), kBlockFrames);
    EXPECT_EQ(decoder.duration_ms(), 1000u);  // the granule counted at 44100 a second
    bool ended = false;
    decode(decoder, 5, false, &ended);
    EXPECT_TRUE(ended);
    EXPECT_EQ(decoder.samples_done(), total);
}

TEST(OggDecoder, QuickLoopJumpGivesTheFramesOfTheFullDecode) {
    // Loop points off page and packet boundaries, in a longer stream,
    // and several jumps in a row.
    const int64_t total = 44100 * 12;
    for (auto [start, end] : {std::pair<int, int>{0, 300000},
                              {123457, 441001},
                              {400000, 500000},
                              {1, 3000},
                              {44100 * 11, 44100 * 12 - 7}}) {
        SCOPED_TRACE(start);
        const auto file = stereo_file(
            total, {{"LOOPSTART", std::to_string(start)}, {"LOOPEND", std::to_string(end)}});
        OggDecoder quick(file, nullptr), literal(file, nullptr);
        literal.use_literal_loop_jumps(true);
        ASSERT_EQ(quick.open(), 0);
        ASSERT_EQ(literal.open(), 0);
        const int blocks = 120;
        EXPECT_EQ(decode(quick, blocks, true), decode(literal, blocks, true));
        EXPECT_EQ(quick.samples_done(), literal.samples_done());
        EXPECT_EQ(literal.quick_jumps(), 0);
        // Past the first pages every jump resumes near the loop start.
        if (start >= 44100) {
            EXPECT_GT(quick.quick_jumps(), 0);
        }
    }
}

}  // namespace
}  // namespace tarv
