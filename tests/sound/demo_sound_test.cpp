// The bundled demo game as a player hears it: the built program runs the demo
// headless and the captured output is checked sample by sample.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/file_io.h"
#include "sound/wave_file.h"

namespace tarv {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kRate = 44100;

// Interleaved stereo samples of a capture.
struct Capture {
    std::vector<int16_t> samples;
    int64_t frames() const { return int64_t(samples.size() / 2); }
    int peak(int64_t from, int64_t count) const {
        int top = 0;
        for (int64_t i = 2 * from; i < 2 * (from + count) && i < int64_t(samples.size()); ++i)
            top = std::max(top, std::abs(int(samples[size_t(i)])));
        return top;
    }
};

// Runs the demo for `until_ms` of engine time, with the scripted click when
// asked, and reads back its --audio-out capture. Skips when the demo is not built.
Capture run_demo(const std::string& name, int until_ms, bool click) {
    const fs::path tarv = fs::path(TARV_BINARY_DIR) / "tarv";
    const fs::path game = fs::path(TARV_BINARY_DIR) / "games" / "demo";
    Capture capture;
    if (!fs::exists(tarv) || !fs::exists(game / "music.ogg")) return capture;
    const fs::path work =
        fs::temp_directory_path() / ("tarv_demo_" + name + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    std::string command = "'" + tarv.string() + "' --headless --until " + std::to_string(until_ms) +
                          " --user-dir '" + (work / "user").string() + "' --audio-out '" +
                          (work / "out.wav").string() + "'";
    if (click)
        command +=
            " --input '" + (fs::path(TARV_SOURCE_DIR) / "games/demo/demo-input.txt").string() + "'";
    command += " '" + game.string() + "' > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(read_whole_file(work / "out.wav", bytes));
    const WaveFile wave = parse_wave(bytes);
    EXPECT_TRUE(wave.playable());
    EXPECT_EQ(wave.format.rate, 44100u);
    EXPECT_EQ(wave.format.channels, 2);
    capture.samples.resize(wave.data_present / 2);
    for (size_t i = 0; i < capture.samples.size(); ++i)
        capture.samples[i] = int16_t(load_u16le(bytes.data() + wave.data_offset + 2 * i));
    fs::remove_all(work);
    return capture;
}

TEST(DemoSound, MusicStartsAtOnceAndLoopsBackSampleExact) {
    const Capture c = run_demo("loop", 21000, false);
    if (c.samples.empty()) GTEST_SKIP() << "the demo game is not built";
    ASSERT_GE(c.frames(), 20 * kRate);
    // The intro is heard within the first tenth of a second.
    EXPECT_GT(c.peak(0, kRate / 10), 500);
    // From where the loop begins (two seconds into the music), every frame
    // of the eight-second loop comes back unchanged eight seconds later: no
    // gap, no repeat, no click at the seam. The music starts on the first
    // frame the game plays, which is where the intro's first sound appears.
    int64_t start = 0;
    while (start < kRate && c.samples[size_t(2 * start)] == 0 &&
           c.samples[size_t(2 * start + 1)] == 0)
        ++start;
    const int64_t loop_start = start + 2 * kRate, loop_length = 8 * kRate;
    ASSERT_LE(loop_start + 2 * loop_length, c.frames() + kRate);
    int64_t differing = 0;
    for (int64_t k = 0; k < loop_length && loop_start + loop_length + k < c.frames(); ++k) {
        const size_t a = size_t(2 * (loop_start + k)),
                     b = size_t(2 * (loop_start + loop_length + k));
        if (c.samples[a] != c.samples[b] || c.samples[a + 1] != c.samples[b + 1]) ++differing;
    }
    EXPECT_EQ(differing, 0);
}

TEST(DemoSound, TheButtonClicksOverTheMusic) {
    const Capture c = run_demo("click", 20000, true);
    if (c.samples.empty()) GTEST_SKIP() << "the demo game is not built";
    // The scripted click lands at 8 s and ends the game a few frames later;
    // the click's peak stands far above the soft music around it.
    const int64_t click = 8 * kRate;
    ASSERT_GT(c.frames(), click);
    const int music = c.peak(click - kRate, kRate - kRate / 20);
    const int with_click = c.peak(click - kRate / 20, kRate / 5);
    EXPECT_LT(music, 8000);
    EXPECT_GT(with_click, 15000);
}

}  // namespace
}  // namespace tarv
