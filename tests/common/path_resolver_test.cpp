#include "common/path_resolver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace tarv {
namespace {

class PathResolverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ =
            fs::temp_directory_path() / ("tarv-paths-" + std::to_string(std::random_device{}()));
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    fs::path root_;
    PathResolver resolver_;
};

TEST_F(PathResolverTest, LetterCaseIsIgnoredPerComponent) {
    touch(root_ / "Data" / "Obj" / "Main.o");
    auto found = resolver_.resolve(root_, "data\\OBJ\\main.O");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, root_ / "Data" / "Obj" / "Main.o");
    // Forward slashes, doubled separators and "." work too.
    EXPECT_TRUE(resolver_.resolve(root_, "DATA/obj\\\\.\\MAIN.o"));
    // The exact spelling wins when two names differ only in case.
    touch(root_ / "a.txt");
    touch(root_ / "A.txt");
    EXPECT_EQ(*resolver_.resolve(root_, "A.txt"), root_ / "A.txt");
    EXPECT_EQ(*resolver_.resolve(root_, "a.txt"), root_ / "a.txt");
}

TEST_F(PathResolverTest, ShiftJisNamesMatchUtf8AndRawNamesOnDisk) {
    // 表示 ends in a 0x5C trail byte: it must stay one component.
    touch(root_ / "表示" / "絵.bmp");
    auto found = resolver_.resolve(root_, "\x95\x5C\x8E\xA6\\\x8A\x47.BMP");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, root_ / "表示" / "絵.bmp");
    // A name stored on disk as raw Shift_JIS bytes is found too.
    const std::string raw = "\x83\x5C\x83\x74\x83\x67.dat";  // ソフト.dat
    touch(root_ / raw);
    found = resolver_.resolve(root_, raw);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->filename().native(), raw);
}

TEST_F(PathResolverTest, MissingComponentsAndWrites) {
    touch(root_ / "Save" / "old.dat");
    EXPECT_FALSE(resolver_.resolve(root_, "save\\none.dat"));
    EXPECT_FALSE(resolver_.resolve(root_, "nosuch\\old.dat"));
    // A file used as a folder is not a folder.
    EXPECT_FALSE(resolver_.resolve(root_, "save\\old.dat\\x"));
    // Existing folders keep their spelling; the new tail is converted to UTF-8.
    EXPECT_EQ(resolver_.resolve_for_write(root_, "SAVE\\\x90\x56.dat"), root_ / "Save" / "新.dat");
    EXPECT_EQ(resolver_.resolve_for_write(root_, "save\\OLD.DAT"), root_ / "Save" / "old.dat");
    EXPECT_EQ(resolver_.resolve_for_write(root_, "new\\sub\\f"), root_ / "new" / "sub" / "f");
}

TEST_F(PathResolverTest, CachedListingsNoticeNewAndRemovedFiles) {
    touch(root_ / "save" / "a.dat");
    ASSERT_TRUE(resolver_.resolve(root_, "save\\a.dat"));
    ASSERT_FALSE(resolver_.resolve(root_, "save\\b.dat"));
    touch(root_ / "save" / "B.dat");
    EXPECT_TRUE(resolver_.resolve(root_, "save\\b.dat"));
    fs::remove(root_ / "save" / "a.dat");
    EXPECT_FALSE(resolver_.resolve(root_, "save\\a.dat"));
}

}  // namespace
}  // namespace tarv
