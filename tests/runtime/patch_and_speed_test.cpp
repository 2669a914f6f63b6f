// Whole headless runs with a patch folder and with the fast-forward key held.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "encoders/archive_writer.h"
#include "encoders/image_encoders.h"
#include "runtime/headless_game.h"
#include "runtime/window.h"

namespace tarv {
namespace {

using PatchAndSpeed = HeadlessGame;

constexpr const char* kLoop = "top:\n  pushi 16\n  cmd wait\n  pushl top\n  cmd goto\n";

void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST_F(PatchAndSpeed, PatchFolderReplacesAScriptObjectAndAnArchivedPicture) {
    script("Lumora", std::string("  title \"original\"\n") + kLoop);
    archive::ArchiveBytes bytes;
    std::string error;
    ASSERT_TRUE(
        archive::build_archive({{"bg.bmp", encode_bmp(1, 1, {0xFFFF0000u})}}, bytes, error));
    write_file(root / "game" / "pic.at2", bytes.index);
    write_file(root / "game" / "pic.nme", bytes.names);
    write_file(root / "game" / "pic.det", bytes.data);
    // The patched script shows the picture's pixel in the title.
    script("patched", std::string("  pushv 1\n  bmpload -1, 0, 0, \"pic\\\\bg\", 0, 0, 0\n  set\n"
                                  "  point $1, 0, 0\n  title \"patched {pop}\"\n") +
                          kLoop);
    fs::create_directories(root / "game" / "Patch" / "OBJ");
    fs::rename(root / "game" / "obj" / "patched.o", root / "game" / "Patch" / "OBJ" / "lumora.O");
    write_file(root / "game" / "Patch" / "pic" / "BG.bmp", encode_bmp(1, 1, {0xFF00FF00u}));

    ASSERT_EQ(run({"--frames", "2"}), 0);
    EXPECT_FALSE(traced("original"));
    EXPECT_TRUE(traced("patched -16711936")) << trace;  // the green patch pixel

    // A folder given on the command line comes before the game's own.
    fs::create_directories(root / "mine" / "pic");
    write_file(root / "mine" / "pic" / "bg.bmp", encode_bmp(1, 1, {0xFF0000FFu}));
    ASSERT_EQ(run({"--patch", (root / "mine").string(), "--frames", "2"}), 0);
    EXPECT_TRUE(traced("patched -16776961")) << trace;
}

TEST_F(PatchAndSpeed, HeldFastForwardKeyRunsTheClockFasterAndSilencesTheSound) {
    // A looping sound of a constant level, started by the first pass.
    std::vector<uint8_t> wave = {'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W', 'A', 'V',
                                 'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                 1,   0,   0x44, 0xAC, 0,   0,   0x88, 0x58, 1,   0,   2,
                                 0,   16,  0,    'd',  'a', 't', 'a',  200,  0,   0,   0};
    for (int k = 0; k < 100; ++k) wave.insert(wave.end(), {0xE8, 0x03});  // 1000
    write_file(root / "game" / "hum.wav", wave);
    script("Lumora", std::string("  pushs \"hum.wav\"\n  push 0, 0, 0, 1\n  cmd wavplay\n"
                                 "top:\n  pushi 1\n  cmd wait\n  pushl top\n  cmd goto\n"));
    // Tab held for one second of the platform clock.
    std::ofstream(root / "tab.txt") << "100 key 9 down\n1100 key 9 up\n";
    PlatformOptions o;
    o.input_file = root / "tab.txt";
    const fs::path out = root / "out.wav";
    ASSERT_EQ(run({"--until", "9000", "--fast-forward", "8", "--audio-out", out.string()}, o), 0);
    // Eight seconds of engine time passed in that one: 9 s at 2 s.
    EXPECT_NEAR(double(platform->now_ms()), 2000.0, 40.0);
    const std::string mix = read_all(out);
    auto level_at = [&](int ms) {
        int16_t v = 0;
        std::memcpy(&v, mix.data() + 44 + 4 * size_t(ms * 441 / 10), 2);
        return v;
    };
    ASSERT_GT(mix.size(), size_t(44 + 4 * 44100 * 19 / 10));
    EXPECT_NE(level_at(50), 0);
    for (int ms = 120; ms < 1090; ms += 10) ASSERT_EQ(level_at(ms), 0) << ms;
    EXPECT_NE(level_at(1500), 0);

    // Turned off, the key does nothing.
    ASSERT_EQ(run({"--until", "3000", "--fast-forward", "1"}, o), 0);
    EXPECT_NEAR(double(platform->now_ms()), 3000.0, 40.0);
}

}  // namespace
}  // namespace tarv
