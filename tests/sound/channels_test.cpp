// The channel table and WAVE data that is damaged or hostile.
#include <gtest/gtest.h>

#include <random>

#include "sound/sound_state.h"
#include "sound/wave_file.h"
#include "wave_maker.h"

namespace tarv {
namespace {

using sound_test::make_wave;
using sound_test::mix_frames;
using sound_test::pcm16;
using sound_test::put32;
using sound_test::tag;

// Thirty-two adds fill the table. After slots 5 and 9 are closed, the next two adds return 5 and
// then 9, so the lowest free number is handed out first.
TEST(Channels, TableHandsOutTheLowestFreeNumber) {
    SoundState sound;
    for (int k = 0; k < 32; ++k) EXPECT_EQ(sound.add_channel(make_channel("x", {}, 1)), k);
    // When every slot is taken, free_channel gives -1 and add_channel refuses with -1.
    EXPECT_EQ(sound.free_channel(), -1);
    EXPECT_EQ(sound.add_channel(make_channel("x", {}, 1)), -1);
    sound.close_channel(5);
    sound.close_channel(9);
    EXPECT_EQ(sound.channel(5), nullptr);
    EXPECT_EQ(sound.add_channel(make_channel("x", {}, 1)), 5);
    EXPECT_EQ(sound.add_channel(make_channel("x", {}, 1)), 9);
    EXPECT_EQ(sound.channel(-1), nullptr);
    EXPECT_EQ(sound.channel(32), nullptr);
    // Closing a number outside the table must be ignored rather than touching memory.
    sound.close_channel(40);  // outside the table: nothing
}

// ".ogg" anywhere in the name makes an ogg channel, even before ".wav"; the match is
// case-sensitive, so ".OGG" stays WAVE.
TEST(Channels, KindFollowsTheName) {
    EXPECT_EQ(make_channel("bgm\\a.ogg", {}, 1)->kind, ChannelKind::ogg);
    EXPECT_EQ(make_channel("a.ogg.wav", {}, 1)->kind, ChannelKind::ogg);
    EXPECT_EQ(make_channel("a.OGG", {}, 1)->kind, ChannelKind::wave_pcm);
}

// Playing with no data or no started output still reports success, but no voice is attached.
TEST(Channels, ChannelWithoutDataPlaysNothing) {
    SoundState sound;
    sound.start_output(false);
    SoundChannel* c = sound.channel(sound.add_channel(make_channel("missing.wav", {}, 1)));
    ASSERT_EQ(sound.play(*c, 0, 0, 0, 1, 0), SoundError::none);
    EXPECT_EQ(c->voice, nullptr);
    // Nothing plays either before the output is started.
    SoundState off;
    SoundChannel* d = off.channel(
        off.add_channel(make_channel("a.wav", make_wave(44100, 2, 16, pcm16({1, 2})), 1)));
    ASSERT_EQ(off.play(*d, 0, 0, 0, 1, 0), SoundError::none);
    EXPECT_EQ(d->voice, nullptr);
}

TEST(Channels, WaveTagsAreFoundAnywhere) {
    // Junk before the format, a chunk between format and data.
    std::vector<uint8_t> b = {'j', 'u', 'n', 'k', 1, 2, 3};
    tag(b, "fmt ");
    put32(b, 16);
    const std::vector<uint8_t> record = {1,    0,    1, 0, 0x44, 0xAC, 0,  0,
                                         0x88, 0x58, 1, 0, 2,    0,    16, 0};
    b.insert(b.end(), record.begin(), record.end());
    // A chunk of unknown kind must be skipped by its declared size for the data chunk to be found.
    tag(b, "LIST");
    put32(b, 2);
    b.push_back(0);
    b.push_back(0);
    tag(b, "data");
    put32(b, 4);
    b.insert(b.end(), {0x10, 0x00, 0x20, 0x00});
    const WaveFile w = parse_wave(b);
    ASSERT_TRUE(w.playable());
    EXPECT_EQ(w.format.channels, 1);
    EXPECT_EQ(w.format.rate, 44100u);
    EXPECT_EQ(w.data_size, 4u);
    EXPECT_EQ(w.data_present, 4u);
    // data_offset points at the first sample byte, after all the preceding chunks.
    EXPECT_EQ(b[w.data_offset], 0x10);
}

TEST(Channels, HostileWaveDataNeverCrashes) {
    const auto good = make_wave(22050, 1, 16, pcm16({5, 6, 7, 8}));
    // Cut at every length: no format, no data, or fewer bytes than promised.
    for (size_t n = 0; n <= good.size(); ++n) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + ptrdiff_t(n));
        const WaveFile w = parse_wave(cut);
        EXPECT_LE(w.data_offset + w.data_present, n);
        EXPECT_EQ(w.playable(), n >= 44) << n;
    }
    // A data size far beyond the file: plays what is there, then silence.
    auto huge = make_wave(44100, 2, 16, pcm16({1000, 2000}));
    // In the 44-byte canonical layout, bytes 40 to 43 hold the data size; here they are set to
    // 0xFFFFFFFF.
    huge[40] = huge[41] = huge[42] = huge[43] = 0xFF;
    SoundState sound;
    sound.start_output(false);
    SoundChannel* c = sound.channel(sound.add_channel(make_channel("h.wav", huge, 1)));
    ASSERT_EQ(sound.play(*c, 0, 0, 0, 1, 0), SoundError::none);
    const auto out = mix_frames(sound.mixer, 200000);
    EXPECT_EQ(out[0], 1000);
    // The file holds a single frame, (1000, 2000), so out[2], the left sample of frame 1, repeats
    // frame 0's left.
    EXPECT_EQ(out[2], 1000);  // looping over the bytes present
    // Formats the mixer cannot play are refused; another format tag plays silence.
    SoundChannel* bad = sound.channel(
        sound.add_channel(make_channel("b.wav", make_wave(44100, 3, 16, pcm16({1, 2, 3})), 1)));
    EXPECT_EQ(sound.play(*bad, 0, 0, 0, 0, 0), SoundError::bad_format);
    EXPECT_EQ(bad->voice, nullptr);
    SoundChannel* zero_rate = sound.channel(
        sound.add_channel(make_channel("z.wav", make_wave(0, 2, 16, pcm16({1, 2})), 1)));
    EXPECT_EQ(sound.play(*zero_rate, 0, 0, 0, 0, 0), SoundError::bad_format);
    SoundChannel* other = sound.channel(
        sound.add_channel(make_channel("o.wav", make_wave(44100, 2, 16, pcm16({9, 9}), 3), 1)));
    ASSERT_EQ(sound.play(*other, 0, 0, 0, 1, 0), SoundError::none);
    EXPECT_EQ(other->kind, ChannelKind::wave_other);
    // Channel 0 is the looping h.wav; once it is closed, only silent voices remain, so the mix is
    // zero.
    sound.close_channel(0);
    EXPECT_EQ(mix_frames(sound.mixer, 10)[0], 0);

    // Random bytes and random damage to a good file.
    std::mt19937 rng(3);
    for (int round = 0; round < 2000; ++round) {
        // Even rounds use 0 to 199 fully random bytes; odd rounds replace about one byte in eight
        // of the good file. Only the absence of a crash is checked.
        std::vector<uint8_t> b = round % 2 ? good : std::vector<uint8_t>(size_t(rng() % 200));
        for (auto& x : b) {
            if (round % 2 == 0 || rng() % 8 == 0) x = uint8_t(rng());
        }
        SoundState s;
        s.start_output(false);
        SoundChannel* ch = s.channel(s.add_channel(make_channel("r.wav", b, 1)));
        s.play(*ch, 0, 0, 0, 1, 0);
        mix_frames(s.mixer, 64);
    }
}

TEST(Channels, SoundErrorNames) {
    // Every name ends with a newline.
    EXPECT_STREQ(sound_error_name(SoundError::bad_format), "DSERR_BADFORMAT\n");
    EXPECT_STREQ(sound_error_name(SoundError::no_driver), "DSERR_NODRIVER\n");
    EXPECT_STREQ(sound_error_name(SoundError::unknown), "UNKNOWN\n");
}

}  // namespace
}  // namespace tarv
