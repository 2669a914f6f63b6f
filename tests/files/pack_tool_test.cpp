// The packing tool end to end: a folder packed by `tarvkit pack` reads back
// through the engine's lookup entry by entry, and `tarvkit unpack` restores
// it byte for byte. Skipped when the tool has not been built.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "files/data_file.h"
#include "files/files_state.h"
#include "common/error_log.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace tarv;

TEST(PackTool, PackedFolderReadsBackAndUnpacksIdentically) {
    const fs::path tool = fs::path(TARV_BINARY_DIR) / "tarvkit";
    if (!fs::exists(tool)) GTEST_SKIP() << "tarvkit not built";
    files_test::TempFolder dir;
    const fs::path src = dir.path() / "src";
    // The fixed seed makes the random contents the same on every run, so a failure reproduces with
    // the same bytes.
    std::mt19937 rng(3);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"title.bmp", {}},      {"ev/A01.bmp", {}}, {"ev/a02.bmp", {}},
        {"ev/背景/夜.bmp", {}}, {"表.txt", {}},     {"zero.bin", {}}};
    for (size_t i = 0; i < files.size(); ++i) {
        auto& bytes = files[i].second;
        // Sizes step by 3000 per entry: 500 for the first, 3500 for the second, up to 15500 for
        // the sixth.
        bytes.resize(500 + i * 3000);
        // Odd-indexed entries get random bytes; even-indexed ones get a pattern in which each
        // value holds for 9 bytes, (k / 9) * 0x55 cut to a byte.
        for (size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = uint8_t(i % 2 ? rng() : (k / 9) * 0x55);
        // zero.bin has index 5, which is odd, so its random bytes are replaced here by all zeros.
        if (files[i].first == "zero.bin") std::fill(bytes.begin(), bytes.end(), 0);
        files_test::write_bytes(src / files[i].first, bytes);
    }
    // Every path is put in single quotes so that names with spaces or non-ASCII letters reach the
    // tool as one argument.
    const std::string q = "'";
    // The archive is written under the base name game/pic. The engine finds it below through the
    // game folder and the "pic" prefix.
    ASSERT_EQ(std::system((q + tool.string() + "' pack '" + src.string() + "' -o '" +
                           (dir.path() / "game" / "pic").string() + "' > /dev/null")
                              .c_str()),
              0)
        << "pack failed";

    FilesState state;
    state.game_folder = dir.path() / "game";
    ErrorLog log;
    for (const auto& [name, bytes] : files) {
        // The engine's lookup takes Shift_JIS names with backslash separators under the archive's
        // base. For example, "ev/A01.bmp" becomes "pic\ev\A01.bmp".
        std::string path = "pic\\" + sjis(name);
        for (char& c : path)
            if (c == '/') c = '\\';
        std::vector<uint8_t> out;
        // The returned count must equal the entry's length. ASSERT stops the test before out is
        // compared when the lookup fails.
        ASSERT_EQ(read_data_file(state, log, path, out), int64_t(bytes.size())) << name;
        EXPECT_EQ(out, bytes) << name;
    }

    const fs::path back = dir.path() / "back";
    ASSERT_EQ(std::system((q + tool.string() + "' unpack '" +
                           (dir.path() / "game" / "pic").string() + "' -o '" + back.string() + "'")
                              .c_str()),
              0);
    for (const auto& [name, bytes] : files) {
        // Unpacking must restore the original folder structure and UTF-8 names as well as the
        // bytes.
        std::string text = files_test::read_text(back / name);
        EXPECT_EQ(std::vector<uint8_t>(text.begin(), text.end()), bytes) << name;
    }
}
