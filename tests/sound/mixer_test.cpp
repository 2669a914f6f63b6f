// What reaches the output: exact samples at the output format, levels in
// hundredths of a decibel, pan, saturation and format conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "sound/sound_state.h"
#include "wave_maker.h"

namespace tarv {
namespace {

using sound_test::make_wave;
using sound_test::mix_frames;
using sound_test::pcm16;

// A sound state with a virtual-clock output and one channel holding `wave`.
struct Rig {
    SoundState sound;
    SoundChannel* channel = nullptr;

    explicit Rig(std::vector<uint8_t> wave) {
        sound.start_output(false);
        channel = sound.channel(sound.add_channel(make_channel("test.wav", std::move(wave), 1)));
    }
    void play(int32_t volume = 0, int32_t pan = 0, int32_t mode = 0) {
        ASSERT_EQ(sound.play(*channel, 0, volume, pan, mode, 0), SoundError::none);
    }
};

std::vector<int16_t> random_values(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-32768, 32767);
    std::vector<int16_t> v(n);
    for (auto& s : v) s = int16_t(d(rng));
    return v;
}

TEST(Mixer, OutputFormatChannelPassesBitForBit) {
    // Longer than the ring, so refilled blocks are checked too.
    const int frames = 200000;
    const auto values = random_values(size_t(frames) * 2, 7);
    Rig rig(make_wave(44100, 2, 16, pcm16(values)));
    rig.play();
    const auto out = mix_frames(rig.sound.mixer, frames + 5000);
    for (size_t k = 0; k < values.size(); ++k) {
        ASSERT_EQ(out[k], values[k]) << "sample " << k;
    }
    // A sound that does not loop goes on as silence.
    for (size_t k = values.size(); k < out.size(); ++k) ASSERT_EQ(out[k], 0) << k;
}

TEST(Mixer, PauseHoldsEveryVoiceWhereItStands) {
    // Every sample comes out once and in order around the pause, which is
    // silence and mixes nothing.
    const int frames = 120000;
    const auto values = random_values(size_t(frames) * 2, 11);
    Rig rig(make_wave(44100, 2, 16, pcm16(values)));
    rig.play();
    Mixer& mixer = rig.sound.mixer;
    auto out = mix_frames(mixer, 30000);
    mixer.set_paused(true);
    const uint64_t before = mixer.frames_mixed();
    const auto held = mix_frames(mixer, 50000);
    EXPECT_EQ(mixer.frames_mixed(), before);
    EXPECT_TRUE(std::all_of(held.begin(), held.end(), [](int16_t v) { return v == 0; }));
    mixer.set_paused(false);
    const auto rest = mix_frames(mixer, frames - 30000);
    out.insert(out.end(), rest.begin(), rest.end());
    for (size_t k = 0; k < values.size(); ++k) ASSERT_EQ(out[k], values[k]) << "sample " << k;
}

TEST(Mixer, VolumeAndPanFollowTheDecibelLaw) {
    const std::vector<int16_t> values(2000 * 2, 20000);
    {
        Rig rig(make_wave(44100, 2, 16, pcm16(values)));
        rig.play(-600);
        const auto out = mix_frames(rig.sound.mixer, 100);
        EXPECT_NEAR(out[0], 10024, 2);  // 20000 * 10^(-0.3): half the amplitude
        EXPECT_EQ(out[0], out[1]);
    }
    {
        Rig rig(make_wave(44100, 2, 16, pcm16(values)));
        rig.play(0, 10000);
        const auto out = mix_frames(rig.sound.mixer, 100);
        EXPECT_EQ(out[0], 0);  // the far side is silent
        EXPECT_EQ(out[1], 20000);
    }
    {
        Rig rig(make_wave(44100, 2, 16, pcm16(values)));
        rig.play(0, -2000);
        const auto out = mix_frames(rig.sound.mixer, 100);
        EXPECT_EQ(out[0], 20000);
        EXPECT_NEAR(out[1], 2000, 1);  // -20 dB on the right
    }
    {
        Rig rig(make_wave(44100, 2, 16, pcm16(values)));
        rig.play(-10000);
        const auto out = mix_frames(rig.sound.mixer, 100);
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[1], 0);
        // Mode 2 changes the level of the playing sound only.
        ASSERT_EQ(rig.sound.play(*rig.channel, 0, 0, 0, 2, 0), SoundError::none);
        EXPECT_EQ(mix_frames(rig.sound.mixer, 1)[0], 20000);
    }
}

TEST(Mixer, ModeTwoOnAChannelThatIsNotPlayingDoesNothing) {
    Rig rig(make_wave(44100, 2, 16, pcm16(std::vector<int16_t>(200, 1000))));
    ASSERT_EQ(rig.sound.play(*rig.channel, 0, 0, 0, 2, 0), SoundError::none);
    EXPECT_EQ(rig.channel->voice, nullptr);
    EXPECT_EQ(mix_frames(rig.sound.mixer, 10)[0], 0);
}

TEST(Mixer, ChannelsSumWithSaturation) {
    SoundState sound;
    sound.start_output(false);
    const std::vector<int16_t> high(1000, 30000), low(1000, -30000), small(1000, 1234);
    for (const auto* v : {&high, &high, &small}) {
        SoundChannel* c = sound.channel(
            sound.add_channel(make_channel("a.wav", make_wave(44100, 2, 16, pcm16(*v)), 1)));
        ASSERT_EQ(sound.play(*c, 0, 0, 0, 0, 0), SoundError::none);
    }
    EXPECT_EQ(mix_frames(sound.mixer, 1)[0], 32767);
    sound.close_channel(0);
    sound.close_channel(1);
    EXPECT_EQ(mix_frames(sound.mixer, 1)[0], 1234);
    SoundChannel* c = sound.channel(
        sound.add_channel(make_channel("b.wav", make_wave(44100, 2, 16, pcm16(low)), 1)));
    ASSERT_EQ(sound.play(*c, 0, 0, 0, 0, 0), SoundError::none);
    SoundChannel* d = sound.channel(
        sound.add_channel(make_channel("c.wav", make_wave(44100, 2, 16, pcm16(low)), 1)));
    ASSERT_EQ(sound.play(*d, 0, 0, 0, 0, 0), SoundError::none);
    EXPECT_EQ(mix_frames(sound.mixer, 1)[0], -32768);
}

TEST(Mixer, ConvertsEightBitAndOtherRates) {
    // 8-bit mono at the output rate: centred on 128, both sides alike.
    Rig eight(make_wave(44100, 1, 8, {0x80, 0xFF, 0x00, 0x90}));
    eight.play();
    const auto e = mix_frames(eight.sound.mixer, 5);
    EXPECT_EQ(e[0], 0);
    EXPECT_EQ(e[2], 127 * 256);
    EXPECT_EQ(e[3], 127 * 256);
    EXPECT_EQ(e[4], -32768);
    EXPECT_EQ(e[6], 16 * 256);
    EXPECT_EQ(e[8], 0);  // silence after the end is 128, not 0

    // 22050 Hz mono 16-bit: every source frame lasts two output frames, the
    // second half-way to the next.
    Rig half(make_wave(22050, 1, 16, pcm16({1000, 3000, -1000, -1000, -1000})));
    half.play();
    const auto h = mix_frames(half.sound.mixer, 6);
    const int16_t expected[] = {1000, 2000, 3000, 1000, -1000, -1000};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(h[size_t(2 * k)], expected[k]) << k;
        EXPECT_EQ(h[size_t(2 * k + 1)], expected[k]) << k;
    }

    // Full-scale steps a quarter of a source frame apart: a step of 65535
    // times a fraction near one is past 32 bits, and must not wrap.
    Rig jumps(make_wave(11025, 1, 16, pcm16({-32768, 32767, -32768, 32767})));
    jumps.play();
    const auto j = mix_frames(jumps.sound.mixer, 4);
    const int16_t between[] = {-32768, -32768 + 16383, -32768 + 32767, -32768 + 49151};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(j[size_t(2 * k)], between[k]) << k;

    // 11025 Hz plays at its own rate: 1 second of source is 1 second out.
    std::vector<int16_t> ramp(11025);
    for (size_t k = 0; k < ramp.size(); ++k) ramp[k] = int16_t(k);
    Rig slow(make_wave(11025, 1, 16, pcm16(ramp)));
    slow.play();
    const auto s = mix_frames(slow.sound.mixer, 44100);
    EXPECT_EQ(s[2 * 40000], 10000);
}

TEST(Mixer, LevelGain) {
    EXPECT_EQ(level_gain(0), 65536);
    EXPECT_EQ(level_gain(100), 65536);
    EXPECT_EQ(level_gain(-10000), 0);
    EXPECT_EQ(level_gain(-20000), 0);
    EXPECT_EQ(level_gain(-2000), 6554);  // -20 dB is a tenth
}

}  // namespace
}  // namespace tarv
