// Whole runs on a headless platform: the start-up sequence with its boxes
// and dialogs, the settings file left behind, the exit status and trace.
#include "runtime/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "commands/command_table.h"
#include "common/sjis.h"
#include "runtime/engine.h"
#include "platforms/headless/headless_platform.h"
#include "runtime/headless_game.h"
#include "runtime/settings.h"
#include "sound/midi_maker.h"
#include "asm/assembler.h"

namespace fs = std::filesystem;

namespace tarv {
namespace {

using Startup = HeadlessGame;

constexpr const char* kLoop = "top:\n  pushi 16\n  cmd wait\n  pushl top\n  cmd goto\n";

TEST_F(Startup, MissingMainScript) {
    EXPECT_EQ(run({}), 1);
    EXPECT_TRUE(
        traced("\"title\":\"起動時のエラー\",\"text\":\"起動時に必要なファイルが読めません\\n"));
    EXPECT_EQ(last_line(), "{\"ev\":\"exit\",\"code\":1,\"frames\":0,\"time\":0}");
    EXPECT_FALSE(fs::exists(cfg()));  // no run marker left behind
}

TEST_F(Startup, RunsAtOnePassPerWaitAndLeavesTheSettingsFile) {
    script("Lumora", kLoop);
    EXPECT_EQ(run({"--frames", "61"}), 0);
    // One pass to reach the first wake time, then one pass per 16 ms wait.
    EXPECT_EQ(last_line(), "{\"ev\":\"exit\",\"code\":0,\"frames\":61,\"time\":961}");
    EXPECT_TRUE(traced("\"text\":\"ゲームを開始します\""));
    EXPECT_TRUE(traced("\"ev\":\"dialog\""));  // no settings file yet: the dialog
    EXPECT_EQ(read_all(cfg()), settings_file_bytes(engine->shell.settings));

    // The next start reads the file: no dialog, no notice.
    EXPECT_EQ(run({"--until", "100"}), 0);
    EXPECT_FALSE(traced("\"ev\":\"dialog\""));
    EXPECT_FALSE(traced("起動時の情報"));
    EXPECT_GE(engine->shell.frames, 6);
}

TEST_F(Startup, AbnormalExitNoticeAndDialog) {
    script("Lumora", kLoop);
    std::ofstream(cfg(), std::ios::binary) << run_marker_bytes();
    EXPECT_EQ(run({"--frames", "3"}), 0);
    EXPECT_TRUE(traced(
        "\"kind\":\"info\",\"title\":\"起動時の情報\",\"text\":\"前回正常終了しませんでした\\n"));
    EXPECT_TRUE(traced("\"ev\":\"dialog\""));  // cfg_state 2 is not a valid file either

    std::ofstream(cfg(), std::ios::binary) << run_marker_bytes();
    EXPECT_EQ(run({"-w", "--frames", "3"}), 0);
    EXPECT_FALSE(traced("起動時の情報"));  // "-w" turns the notice off
}

TEST_F(Startup, ShiftAndCtrlHeldAtStart) {
    script("Lumora", kLoop);
    ASSERT_EQ(run({"--frames", "2"}), 0);  // leaves a complete settings file
    std::ofstream(root / "keys.txt") << "0 key 16 down\n0 key 17 down\n";
    PlatformOptions o;
    o.input_file = root / "keys.txt";
    EXPECT_EQ(run({"--frames", "2"}, o), 0);
    EXPECT_TRUE(traced("起動時の情報"));
    EXPECT_TRUE(traced("\"ev\":\"dialog\""));
    // The keys held at start are released before the game runs.
    EXPECT_FALSE(platform->key_pressed(16));
    EXPECT_FALSE(platform->key_pressed(17));
}

TEST_F(Startup, GameStringsPoolAndTitle) {
    std::ofstream(root / "game" / "GameStr.txt", std::ios::binary)
        << "Reg\n"
        << sjis("夢 の続き") << "\nSaves\n";
    script(sjis("夢"), kLoop);
    EXPECT_EQ(run({"-v1000", "--frames", "1"}), 0);
    EXPECT_EQ(engine->vm.pool.capacity(), 1000);
    EXPECT_EQ(engine->shell.identity.game_title, sjis("夢"));
    EXPECT_EQ(engine->shell.identity.cd_folder_name, "TARV");  // the file has no fourth line
    EXPECT_TRUE(traced("{\"ev\":\"title\",\"text\":\"夢\"}"));
    EXPECT_TRUE(fs::exists(root / "user" / "夢.cfg"));
}

TEST_F(Startup, CloseBoxAndFatalError) {
    script("Lumora", kLoop);
    std::ofstream(root / "close.txt") << "100 close\n";
    PlatformOptions o;
    o.input_file = root / "close.txt";
    EXPECT_EQ(run({"--until", "1000"}, o), 0);
    EXPECT_TRUE(
        traced("\"kind\":\"question\",\"title\":\"Lumora\",\"text\":\"Lumoraを終了します\""));
    EXPECT_LT(engine->shell.frames, 10);
    EXPECT_EQ(read_all(cfg()), settings_file_bytes(engine->shell.settings));

    script("Lumora", "  cmd goto\n");  // no label: a fatal script error
    EXPECT_EQ(run({"--frames", "5"}), 3);
    EXPECT_EQ(last_line().rfind("{\"ev\":\"exit\",\"code\":3,", 0), 0u);
    EXPECT_EQ(read_all(cfg()), settings_file_bytes(engine->shell.settings));
}

TEST_F(Startup, AudioOutHoldsTheMixFromTimeZeroTheSameEveryRun) {
    // A looping sound of 1000 numbered stereo frames, started by the first pass.
    std::vector<uint8_t> wave = {'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W',  'A', 'V',
                                 'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,    1,   0,
                                 2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1, 2,    0,   4,
                                 0,   16,  0,    'd',  'a', 't', 'a',  0xA0, 0x0F, 0,   0};
    for (int k = 0; k < 1000; ++k) {
        for (int v : {k, -k}) {
            wave.push_back(uint8_t(v));
            wave.push_back(uint8_t(uint16_t(v) >> 8));
        }
    }
    std::ofstream(root / "game" / "beep.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(wave.data()), std::streamsize(wave.size()));
    script("Lumora",
           std::string("  pushs \"beep.wav\"\n  push 0, 0, 0, 1\n  cmd wavplay\n") + kLoop);
    const fs::path out = root / "out.wav";
    ASSERT_EQ(run({"--until", "500", "--audio-out", out.string()}), 0);
    const std::string first = read_all(out);
    ASSERT_GT(first.size(), 44u);
    const size_t frames = (first.size() - 44) / 4;
    EXPECT_NEAR(double(frames), 44.1 * double(engine->platform.now_ms()), 50.0);
    auto frame = [&](size_t k) {
        int16_t lr[2];
        std::memcpy(lr, first.data() + 44 + 4 * k, 4);
        return std::make_pair(lr[0], lr[1]);
    };
    // Silence until the script's first step (about a millisecond in), then
    // the sound, looping without a gap.
    size_t start = 0;
    while (start + 1 < frames && frame(start + 1).first == 0) ++start;
    EXPECT_LT(start, 100u);
    for (size_t k = start; k < frames; ++k) {
        ASSERT_EQ(frame(k).first, int16_t((k - start) % 1000)) << k;
        ASSERT_EQ(frame(k).second, -frame(k).first) << k;
    }
    ASSERT_EQ(run({"--until", "500", "--audio-out", out.string()}), 0);
    EXPECT_EQ(read_all(out), first);
}

TEST_F(Startup, MidiRendersIntoAudioOutAlongTheClockTheSameEveryRun) {
    const auto song = midi_test::one_note_song(200, 400);
    std::ofstream(root / "game" / "song.mid", std::ios::binary)
        .write(reinterpret_cast<const char*>(song.data()), std::streamsize(song.size()));
    script("Lumora", std::string("  pushs \"song\"\n  push 0\n  cmd midplay\n") + kLoop);
    std::vector<std::string> args = {"--until", "800", "--audio-out", (root / "m.wav").string()};
    std::error_code ec;
    if (fs::exists("/usr/share/sounds/sf2/TimGM6mb.sf2", ec)) {
        args.insert(args.end(), {"--soundfont", "/usr/share/sounds/sf2/TimGM6mb.sf2"});
    }
    ASSERT_EQ(run(args), 0);
    const std::string first = read_all(root / "m.wav");
    ASSERT_GT(first.size(), 44u + 4 * 44100 / 2);
    auto level = [&](size_t from_ms, size_t to_ms) {
        int peak = 0;
        for (size_t k = from_ms * 441 / 10; k < to_ms * 441 / 10; ++k) {
            int16_t s;
            std::memcpy(&s, first.data() + 44 + 4 * k, 2);
            peak = std::max(peak, std::abs(int(s)));
        }
        return peak;
    };
    EXPECT_GT(level(100, 200), 300);  // the note, rendered along the virtual clock
    EXPECT_EQ(level(450, 750), 0);    // played once: silence after the song
    EXPECT_FALSE(traced("\"category\":\"MIDI\""));
    ASSERT_EQ(run(args), 0);
    EXPECT_EQ(read_all(root / "m.wav"), first);
}

TEST_F(Startup, BadCommandLine) {
    EXPECT_EQ(run({"--frames", "many"}), 2);
    EXPECT_EQ(run({"-v"}), 2);
}

}  // namespace
}  // namespace tarv
