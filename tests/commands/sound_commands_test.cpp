// The sound commands as a script runs them: the channel table through
// sndopen/sndclose, the one-shot WAVE, the results of the commands whose
// devices this build lacks, and the sound reaching the headless output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "frame_rig.h"
#include "encoders/ogg_encoder.h"

namespace tarv {
namespace {

using frame_test::Rig;

std::vector<uint8_t> wave_of(const std::vector<int16_t>& stereo) {
    std::vector<uint8_t> b;
    auto put = [&](uint32_t v, int n) {
        for (int k = 0; k < n; ++k) b.push_back(uint8_t(v >> (8 * k)));
    };
    const uint32_t bytes = uint32_t(stereo.size() * 2);
    for (char c : std::string("RIFF")) b.push_back(uint8_t(c));
    put(36 + bytes, 4);
    for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
    for (uint32_t v : {16u, 1u | (2u << 16), 44100u, 176400u, 4u | (16u << 16)}) put(v, 4);
    for (char c : std::string("data")) b.push_back(uint8_t(c));
    put(bytes, 4);
    for (int16_t s : stereo) put(uint16_t(s), 2);
    return b;
}

struct SoundRig : Rig {
    int32_t sndopen(const std::string& name, int32_t gain = 1) {
        push_string(engine.vm, *ctx, name);
        push_int(engine.vm, *ctx, gain);
        return finish("sndopen", 2);
    }
    void wavplay(const std::string& name, int32_t mode) {
        push_string(engine.vm, *ctx, name);
        for (int32_t a : {0, 0, 0, mode}) push_int(engine.vm, *ctx, a);
        dispatch("wavplay");
    }
};

TEST(SoundCommands, TableFullShowsTheMessageAndFreedNumbersComeBack) {
    SoundRig rig;
    for (int k = 0; k < 32; ++k) ASSERT_EQ(rig.sndopen("none.wav"), k);
    EXPECT_EQ(rig.last_box(), "");
    EXPECT_EQ(rig.sndopen("none.wav"), -998);  // an untyped result
    EXPECT_EQ(rig.last_box(), "これ以上作成できません");
    rig.run("sndclose", {5});
    EXPECT_EQ(rig.sndopen("none.wav"), 5);
    // Numbers outside the table and empty entries are ignored.
    rig.run("sndclose", {5});
    rig.run("sndplay", {5, 0, 0, 0, 0});
    rig.run("sndstop", {40});
    EXPECT_EQ(rig.run("sndtime", {5}), 0);
    EXPECT_EQ(rig.run("sndtime", {-1}), 0);
}

TEST(SoundCommands, OneShotWavePlaysIntoTheOutputAndStops) {
    SoundRig rig;
    std::vector<int16_t> second(44100 * 2, 0);  // one second, starting with two frames
    second[0] = 1111;
    second[1] = -2222;
    second[2] = 3333;
    second[3] = -4444;
    rig.write("beep.wav", wave_of(second));
    rig.wavplay("beep.wav", 0);
    EXPECT_EQ(rig.last_box(), "");
    EXPECT_EQ(rig.engine.sound.device_state(), 1);
    std::vector<int16_t> out;
    rig.platform.render_audio(3, out);
    EXPECT_EQ(out, (std::vector<int16_t>{1111, -2222, 3333, -4444, 0, 0}));
    EXPECT_NE(rig.engine.sound.one_shot(), nullptr);
    EXPECT_EQ(rig.run("wavtime", {}), 1000);  // the file's bytes at 176400 a second
    rig.wavplay("beep.wav", 1);
    push(*rig.ctx, nullptr);  // nothing in place of a name: untyped
    for (int32_t a : {0, 0, 0, 0}) push_int(rig.engine.vm, *rig.ctx, a);
    rig.dispatch("wavplay");
    EXPECT_EQ(rig.engine.sound.one_shot(), nullptr);
    EXPECT_EQ(rig.run("wavtime", {}), 0);

    push_int(rig.engine.vm, *rig.ctx, 7);  // a number is no file name
    for (int32_t a : {0, 0, 0, 0}) push_int(rig.engine.vm, *rig.ctx, a);
    rig.dispatch("wavplay");
    EXPECT_EQ(rig.last_box(), "ファイル名が異常です");
}

TEST(SoundCommands, ChannelPlaysLoopingAtItsLevel) {
    SoundRig rig;
    rig.write("loop.wav", wave_of({8000, 8000}));
    const int32_t c = rig.sndopen("loop.wav");
    rig.run("sndplay", {c, 0, -600, 10000, 1});
    std::vector<int16_t> out;
    rig.platform.render_audio(2, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_NEAR(out[1], 4009, 1);
    EXPECT_NEAR(out[3], 4009, 1);
    rig.run("sndstop", {c});
    out.clear();
    rig.platform.render_audio(1, out);
    EXPECT_EQ(out[1], 0);
}

// rawplay is separate from the one-shot WAVE: its sound reaches the output
// at once, and wavtime keeps reporting the one-shot channel's own time
// rather than taking the raw sound's length.
TEST(SoundCommands, RawSamplesPlayBesideTheOneShotWave) {
    SoundRig rig;
    rig.write("beep.wav", wave_of(std::vector<int16_t>(44100 * 2, 0)));  // one second of silence
    rig.wavplay("beep.wav", 0);
    VmState& vm = rig.engine.vm;
    VarBody* samples = rig.ctx->locals.create(rig.engine.vm, 9);
    ASSERT_TRUE(resize_body(vm, *samples, 4, 0));
    const int32_t values[4] = {1000, -1000, 0x12345, 0};  // only the low 16 bits count
    for (int k = 0; k < 4; ++k) samples->slots[size_t(k)] = make_int(vm, values[k]);
    for (int32_t a : {0, 0, 0, 0}) push_int(vm, *rig.ctx, a);
    Value* ref = pool_alloc(vm);
    ref->type = VT_VARIABLE;
    ref->i = 9;
    push(*rig.ctx, ref);
    rig.dispatch("rawplay");
    EXPECT_EQ(rig.last_box(), "");
    // 22050 Hz mono on both sides: every other output frame is a sample,
    // the frames between lie halfway to the next.
    std::vector<int16_t> out;
    rig.platform.render_audio(6, out);
    EXPECT_EQ(out, (std::vector<int16_t>{1000, 1000, 0, 0, -1000, -1000, 4014, 4014, 0x2345, 0x2345,
                                         4514, 4514}));
    EXPECT_EQ(rig.run("wavtime", {}), 1000);
}

// A platform whose audio device never opens.
struct DeafPlatform : HeadlessPlatform {
    bool open_audio(int, AudioCallback) override {
        ++attempts;
        return false;
    }
    int attempts = 0;
};

// The first play finds no audio device: the message comes once, sound stays
// off, and later plays neither try the device again nor show anything.
TEST(SoundCommands, AnAudioDeviceThatCannotOpenIsReportedOnceThenSoundIsOff) {
    frame_test::RigOn<DeafPlatform> rig;
    rig.write("beep.wav", wave_of(std::vector<int16_t>(4410 * 2, 1000)));
    auto wavplay = [&] {
        push_string(rig.engine.vm, *rig.ctx, "beep.wav");
        for (int32_t a : {0, 0, 0, 0}) push_int(rig.engine.vm, *rig.ctx, a);
        rig.dispatch("wavplay");
    };
    testing::internal::CaptureStderr();
    wavplay();
    EXPECT_EQ(rig.last_box(), "DirectSound初期化エラー(1)\nサウンドカードが見つかりません" +
                                  std::string(sound_error_name(SoundError::no_driver)));
    const size_t boxes = rig.platform.shown_boxes().size();
    EXPECT_EQ(rig.engine.sound.device_state(), -1);
    wavplay();
    push_string(rig.engine.vm, *rig.ctx, "beep.wav");
    push_int(rig.engine.vm, *rig.ctx, 1);
    const int32_t channel = rig.finish("sndopen", 2);
    rig.run("sndplay", {channel, 0, 0, 0, 1});
    EXPECT_EQ(rig.platform.attempts, 1);
    EXPECT_EQ(rig.platform.shown_boxes().size(), boxes);
    // Standard error hears of the box once too.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("tarv: box (no sound device: sound is off) in script 'main'", 0), 0u)
        << err;
    EXPECT_EQ(err.find("tarv:", 1), std::string::npos) << err;
    EXPECT_EQ(rig.engine.sound.channel(channel)->voice, nullptr);
    EXPECT_EQ(rig.run("sndtime", {channel}), -1);  // never played: the length is not known
}

TEST(SoundCommands, OggDataThatCannotBeOpenedIsReported) {
    SoundRig rig;
    rig.write("bad.ogg", std::vector<uint8_t>(300, 0x33));
    const int32_t c = rig.sndopen("bad.ogg");
    EXPECT_EQ(c, 0);  // the channel exists, without sound
    EXPECT_EQ(rig.last_box().rfind("Oggデータに異常がありました\n(bad.ogg:エラーコード-", 0), 0u)
        << rig.last_box();
    rig.run("sndplay", {c, 0, 0, 0, 1});
    EXPECT_EQ(rig.engine.sound.channel(c)->voice, nullptr);
}

// Told once, when the file is opened; the plays that follow are silent
// without another word.
TEST(SoundCommands, WaveDataThatCannotPlayIsToldAtOpenOnly) {
    SoundRig rig;
    std::vector<uint8_t> adpcm = wave_of(std::vector<int16_t>(4410 * 2, 1000));
    adpcm[20] = 2;  // format tag 2
    rig.write("adpcm.wav", adpcm);
    std::vector<uint8_t> header_only = wave_of({});
    header_only.resize(36);  // no "data" chunk
    rig.write("short.wav", header_only);
    testing::internal::CaptureStderr();
    const int32_t c = rig.sndopen("adpcm.wav");
    rig.run("sndplay", {c, 0, 0, 0, 0});
    rig.run("sndplay", {c, 0, 0, 0, 1});
    rig.wavplay("short.wav", 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("tarv: sndopen: cannot decode the WAVE file \"adpcm.wav\" (format tag 2 "
                        "is not integer PCM; it plays as silence) in script 'main'",
                        0),
              0u)
        << err;
    EXPECT_NE(err.find("\ntarv: wavplay: cannot decode the WAVE file \"short.wav\" (no \"data\" "
                       "chunk; it plays nothing) in script 'main'"),
              std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    std::vector<int16_t> out;
    rig.platform.render_audio(100, out);
    EXPECT_EQ(out, std::vector<int16_t>(200, 0));
    EXPECT_TRUE(rig.platform.shown_boxes().empty());
}

// An Ogg channel knows its length from the last page once it is opened;
// a WAVE channel learns its length at its first play.
TEST(SoundCommands, OggLengthIsKnownBeforeThePlayAndWaveLengthAtIt) {
    SoundRig rig;
    std::vector<uint8_t> ogg = encode_ogg(std::vector<float>(4410 * 2, 0.25f), {});
    size_t last_page = ogg.size() - 4;
    while (last_page > 0 && std::memcmp(&ogg[last_page], "OggS", 4) != 0) --last_page;
    ASSERT_GT(last_page, 0u);
    const int64_t granule = 441000;
    std::memcpy(&ogg[last_page + 6], &granule, 8);
    rig.write("music.ogg", ogg);
    rig.write("beep.wav", wave_of(std::vector<int16_t>(4410 * 2, 1000)));
    const int32_t music = rig.sndopen("music.ogg");
    const int32_t beep = rig.sndopen("beep.wav");
    EXPECT_EQ(rig.run("sndtime", {music}), 10000);
    EXPECT_EQ(rig.run("sndtime", {beep}), -1);
    rig.run("sndplay", {beep, 0, 0, 0, 0});
    EXPECT_EQ(rig.run("sndtime", {beep}), 100);
    rig.run("sndplay", {music, 0, 0, 0, 0});
    EXPECT_EQ(rig.run("sndtime", {music}), 10000);
}

TEST(SoundCommands, DevicesThatAreMissingAnswerAsAbsent) {
    SoundRig rig;
    EXPECT_EQ(rig.run("sndnone", {123}), -1);
    EXPECT_EQ(rig.ctx->sp, 0);                    // its one argument was taken
    EXPECT_EQ(rig.run("mixervol", {4, 50}), -2);  // a line the mixer does not have
    EXPECT_EQ(rig.run("moviestate", {}), -1);
    EXPECT_EQ(rig.run("midenable", {0}), 0);
    EXPECT_EQ(rig.run("midenable", {7}), 0);
    EXPECT_EQ(rig.run("midenable", {1}), 1);
    auto midplay = [&](const char* name, int32_t repeat) {
        push_string(rig.engine.vm, *rig.ctx, name);
        push_int(rig.engine.vm, *rig.ctx, repeat);
        rig.dispatch("midplay");
    };
    midplay("bgm", 2);  // no such file: nothing
    EXPECT_EQ(rig.engine.sound.midi_marker, 0);
    rig.write("bgm.mid", {'M', 'T', 'h', 'd'});
    midplay("bgm", 2);
    EXPECT_EQ(rig.engine.sound.midi_marker, 3);
    rig.run("midstop", {});
    EXPECT_EQ(rig.engine.sound.midi_marker, 0);
}

}  // namespace
}  // namespace tarv
