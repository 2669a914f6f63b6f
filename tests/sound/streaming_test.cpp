// Streaming through the ring: looping, continuing after a stop, the end of
// a sound, the remaining time, and refills on a thread of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sound/sound_state.h"
#include "wave_maker.h"

namespace tarv {
namespace {

using sound_test::make_wave;
using sound_test::mix_frames;
using sound_test::pcm16;

// Stereo frames numbered from 0: left holds the low 15 bits of the frame
// number, right the bits above, so every frame tells where it came from.
std::vector<uint8_t> numbered_wave(int frames) {
    std::vector<int16_t> v;
    for (int k = 0; k < frames; ++k) {
        v.push_back(int16_t(k & 0x7FFF));
        v.push_back(int16_t(k >> 15));
    }
    return make_wave(44100, 2, 16, pcm16(v));
}

int frame_number(const std::vector<int16_t>& out, size_t frame) {
    return out[2 * frame] | (out[2 * frame + 1] << 15);
}

SoundChannel* open(SoundState& sound, std::vector<uint8_t> wave) {
    return sound.channel(sound.add_channel(make_channel("s.wav", std::move(wave), 1)));
}

TEST(Streaming, LoopShorterThanABlockWrapsWithoutAGap) {
    SoundState sound;
    sound.start_output(false);
    SoundChannel* c = open(sound, numbered_wave(100));
    ASSERT_EQ(sound.play(*c, 0, 0, 0, 1, 0), SoundError::none);
    // Several trips round the ring, so refilled blocks continue the loop.
    const int frames = 400000;
    const auto out = mix_frames(sound.mixer, frames);
    for (int k = 0; k < frames; ++k) ASSERT_EQ(frame_number(out, size_t(k)), k % 100) << k;
}

// The fastest stream a channel takes (200 kHz stereo 16-bit: 2.3 rings a
// second) still finds every block refilled for its lap: the samples come
// out in order and the ring's margin never ran out.
TEST(Streaming, TheFastestStreamStaysAheadOfItsCursor) {
    SoundState sound;
    sound.start_output(false);
    std::vector<int16_t> v;
    const int frames = 200000 * 3;
    for (int k = 0; k < frames; ++k) {
        v.push_back(int16_t(k & 0x7FFF));
        v.push_back(int16_t(k >> 15));
    }
    SoundChannel* c = open(sound, make_wave(200000, 2, 16, pcm16(v)));
    ASSERT_EQ(sound.play(*c, 0, 0, 0, 1, 0), SoundError::none);
    const auto out = mix_frames(sound.mixer, 44100 * 6);
    // Output frame i plays source frame i * 200000 / 44100 (within the
    // resampler's fixed-point step), looping.
    for (int i = 0; i < 44100 * 6; i += 97) {
        const int want = int(int64_t(i) * 200000 / 44100 % frames);
        const int got = frame_number(out, size_t(i));
        ASSERT_LE(std::min(std::abs(got - want), frames - std::abs(got - want)), 1) << i;
    }
    EXPECT_GT(c->lowest_lead, 0);
    EXPECT_LT(c->lowest_lead, int64_t(SoundChannel::kRingBytes));
}

TEST(Streaming, PlayAfterStopContinuesFromWhereStreamingStood) {
    SoundState sound;
    sound.start_output(false);
    SoundChannel* c = open(sound, numbered_wave(400000));
    ASSERT_EQ(sound.play(*c, 0, 0, 0, 0, 0), SoundError::none);
    const auto first = mix_frames(sound.mixer, 10000);
    EXPECT_EQ(frame_number(first, 0), 0);  // a first play starts at the beginning
    EXPECT_EQ(frame_number(first, 9999), 9999);
    sound.stop(*c);
    EXPECT_EQ(mix_frames(sound.mixer, 1)[0], 0);  // stopped: nothing plays

    // The ring held 16 blocks from the start; the refill after the cursor
    // left block 0 added one more. Those were buffered, not heard.
    const int reached = int(c->read_pos / 4);
    EXPECT_EQ(reached, 17 * 8192);
    ASSERT_EQ(sound.play(*c, 0, 0, 0, 0, 0), SoundError::none);
    const auto second = mix_frames(sound.mixer, 10);
    EXPECT_EQ(frame_number(second, 0), reached);
    EXPECT_EQ(frame_number(second, 9), reached + 9);
}

TEST(Streaming, SoundWithoutLoopEndsInSilenceAndReportsItsTime) {
    SoundState sound;
    sound.start_output(false);
    // One second of sound in a file of 44 header bytes more.
    SoundChannel* c = open(sound, numbered_wave(44100));
    EXPECT_EQ(remaining_ms(*c, 0), -1);  // not known before the first play
    ASSERT_EQ(sound.play(*c, 0, 0, 0, 0, 5000), SoundError::none);
    EXPECT_EQ(c->duration_ms, 1000);  // the file's bytes at 176400 a second
    EXPECT_EQ(remaining_ms(*c, 5000), 1000);
    EXPECT_EQ(remaining_ms(*c, 5400), 600);
    EXPECT_EQ(remaining_ms(*c, 7000), 0);
    const auto out = mix_frames(sound.mixer, 44100 + 300000);
    EXPECT_EQ(frame_number(out, 44099), 44099);
    for (size_t k = 44100; k < out.size() / 2; ++k) ASSERT_EQ(frame_number(out, k), 0) << k;
    EXPECT_NE(c->voice, nullptr);  // still playing silence until stopped
    sound.stop(*c);
    EXPECT_EQ(c->voice, nullptr);
}

TEST(Streaming, RawSamplesPlayOnceOrLoop) {
    SoundState sound;
    sound.start_output(false);
    const auto bytes = pcm16({100, 200, 300});
    ASSERT_EQ(sound.play_raw(bytes.data(), bytes.size(), 0, 0, false), SoundError::none);
    auto out = mix_frames(sound.mixer, 8);
    // 22050 Hz: each sample lasts two frames; after the end, nothing.
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[2], 150);
    EXPECT_EQ(out[4], 200);
    EXPECT_EQ(out[8], 300);
    EXPECT_EQ(out[12], 0);
    EXPECT_EQ(out[14], 0);
    ASSERT_EQ(sound.play_raw(bytes.data(), bytes.size(), 0, 0, true), SoundError::none);
    out = mix_frames(sound.mixer, 8);
    EXPECT_EQ(out[12], 100);  // the loop starts over at frame 6
    EXPECT_EQ(out[10], 200);  // half-way from the last sample back to the first
}

// Refills on the streaming thread while another thread pulls the output
// faster than real time (under the thread sanitizer this watches the hand
// over of blocks between the two).
TEST(Streaming, ThreadedRefillsKeepALongLoopIntact) {
    SoundState sound;
    sound.start_output(true);
    const int length = 3 * 44100 + 17;  // longer than the ring, not a multiple of a block
    SoundChannel* c = open(sound, numbered_wave(length));
    ASSERT_EQ(sound.play(*c, 0, 0, 0, 1, 0), SoundError::none);
    std::vector<int16_t> out;
    std::thread device([&] {
        std::vector<int16_t> piece(4410 * 2);
        for (int k = 0; k < 60; ++k) {  // 6 s of sound in about 1.2 s
            sound.mixer.mix(piece.data(), 4410);
            out.insert(out.end(), piece.begin(), piece.end());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    device.join();
    for (size_t k = 0; k < out.size() / 2; ++k) {
        ASSERT_EQ(frame_number(out, k), int(k % size_t(length))) << k;
    }
    sound.stop(*c);
    sound.shut_down();
}

}  // namespace
}  // namespace tarv
