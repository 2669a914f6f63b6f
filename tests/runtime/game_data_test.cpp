// Reading game data on the running engine: a loose file too large for
// memory shows the out-of-memory box and reads nothing.
#include "runtime/game_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "runtime/engine.h"
#include "files/temp_folder.h"
#include "platforms/headless/headless_platform.h"

using namespace tarv;

TEST(GameData, UnreadablyLargeLooseFileShowsTheMemoryBox) {
    files_test::TempFolder dir;
    // A sparse file larger than a byte count can report.
    std::filesystem::create_directories(dir.path() / "pic");
    files_test::write_bytes(dir.path() / "pic" / "huge.bmp", {});
    std::filesystem::resize_file(dir.path() / "pic" / "huge.bmp", 0x90000000ull);
    HeadlessPlatform platform;
    Engine engine(platform);
    engine.files.game_folder = dir.path();
    std::vector<uint8_t> out;
    EXPECT_EQ(read_game_data(engine, "pic\\huge.bmp", out), 0);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(platform.shown_boxes().size(), 1u);
    EXPECT_EQ(platform.shown_boxes()[0].text_utf8, "メモリ確保が出来ません");
    EXPECT_EQ(platform.shown_boxes()[0].title_utf8, "致命的なエラー");
}
