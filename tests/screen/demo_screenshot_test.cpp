// The demo game run headless to a fixed main-loop pass must show exactly the
// stored reference picture (the virtual clock makes the run deterministic;
// the fonts come from pinned packages). TARV_UPDATE_DEMO_REFERENCE=1
// rewrites the reference after an intended change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/png.h"

namespace tarv {
namespace {

namespace fs = std::filesystem;

TEST(DemoScreenshot, PassTwoHundredMatchesTheReference) {
    const fs::path tarv = fs::path(TARV_BINARY_DIR) / "tarv";
    const fs::path game = fs::path(TARV_BINARY_DIR) / "games" / "demo";
    const fs::path reference = fs::path(TARV_SOURCE_DIR) / "games" / "demo" / "reference.png";
    if (!fs::exists(tarv) || !fs::exists(game / "obj" / "demo.o"))
        GTEST_SKIP() << "the demo game is not built";
    const fs::path work = fs::temp_directory_path() / ("tarv_demo_" + std::to_string(::getpid()));
    fs::create_directories(work);
    const fs::path shot = work / "shot.png";
    const std::string command = "'" + tarv.string() + "' --headless -w --frames 200 --user-dir '" +
                                (work / "user").string() + "' --screenshot '" + shot.string() +
                                "' '" + game.string() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    PngImage got;
    ASSERT_TRUE(read_png(shot, got));
    if (std::getenv("TARV_UPDATE_DEMO_REFERENCE")) fs::copy_file(shot, reference, fs::copy_options::overwrite_existing);
    PngImage want;
    ASSERT_TRUE(read_png(reference, want));
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_TRUE(got.pixels == want.pixels) << "the demo's picture at pass 200 differs from " << reference;
    fs::remove_all(work);
}

}  // namespace
}  // namespace tarv
