// Whole headless runs with a patch folder and with the fast-forward key held.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarv
