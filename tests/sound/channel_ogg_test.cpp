// Ogg channels: the decoded stream reaches the output unchanged through
// the ring, looping across refills; data that cannot be opened leaves a
// channel without sound.
#include <gtest/gtest.h>

#include "sound/ogg_test_encoder.h"
#include "sound/sound_state.h"
#include "wave_maker.h"

namespace tarv {
namespace {

using sound_test::mix_frames;

std::vector<uint8_t> one_second_of_music() {
    return encode_ogg(test::music_signal(44100, 2, 44100), {});
}

TEST(OggChannel, DecodedStreamReachesTheOutputBitForBit) {
    const auto music = one_second_of_music();
    // What the decoder gives on its own, block by block, looping.
    OggDecoder reference(music, nullptr);
    ASSERT_EQ(reference.open(), 0);
    const int frames = 4 * 44100;  // beyond the ring: refilled blocks are compared too
    std::vector<int16_t> expected((size_t(frames) * 2 / 16384 + 1) * 16384);
    for (size_t at = 0; at < expected.size(); at += 16384) {
        reference.fill(reinterpret_cast<uint8_t*>(expected.data() + at), 32768, true);
    }

    SoundState sound;
    sound.start_output(false);
    SoundChannel* c = sound.channel(sound.add_channel(make_channel("bgm\\m.ogg", music, 1)));
    ASSERT_EQ(open_ogg(*c, nullptr), 0);
    ASSERT_TRUE(c->has_sound());
    ASSERT_EQ(sound.play(*c, 0, 0, 0, 1, 0), SoundError::none);
    EXPECT_NEAR(double(c->duration_ms), 1000.0, 30.0);
    const auto out = mix_frames(sound.mixer, frames);
    for (size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], expected[k]) << k;
}

TEST(OggChannel, StreamThatEndsGoesOnAsSilence) {
    SoundState sound;
    sound.start_output(false);
    SoundChannel* c =
        sound.channel(sound.add_channel(make_channel("m.ogg", one_second_of_music(), 1)));
    ASSERT_EQ(open_ogg(*c, nullptr), 0);
    ASSERT_EQ(sound.play(*c, 0, 0, 0, 0, 0), SoundError::none);
    const auto out = mix_frames(sound.mixer, 3 * 44100);
    int loud = 0;
    for (size_t k = 0; k < 44100; ++k) loud += out[2 * k] != 0;
    EXPECT_GT(loud, 30000);
    for (size_t k = 2 * 44100 * 11 / 10; k < out.size(); ++k) ASSERT_EQ(out[k], 0) << k;
}

TEST(OggChannel, DataThatCannotBeOpenedLeavesNoSound) {
    SoundState sound;
    sound.start_output(false);
    std::vector<uint8_t> junk(5000, 0x5A);
    SoundChannel* c = sound.channel(sound.add_channel(make_channel("bad.ogg", junk, 1)));
    EXPECT_LT(open_ogg(*c, nullptr), 0);
    EXPECT_FALSE(c->has_sound());
    ASSERT_EQ(sound.play(*c, 0, 0, 0, 1, 0), SoundError::none);
    EXPECT_EQ(c->voice, nullptr);
    // A WAVE channel is left alone.
    SoundChannel* w = sound.channel(sound.add_channel(make_channel("a.wav", junk, 1)));
    EXPECT_EQ(open_ogg(*w, nullptr), 0);
}

}  // namespace
}  // namespace tarv
