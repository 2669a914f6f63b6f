// One game at a time: the second lock fails and leaves a raise request.
#include "runtime/single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace tarv {
namespace {

TEST(SingleInstance, SecondStartAsksTheFirstToRaise) {
    const fs::path dir =
        fs::temp_directory_path() / ("tarv_lock_" + std::to_string(::getpid())) / "Orvik";
    fs::remove_all(dir.parent_path());
    SingleInstance first;
    ASSERT_TRUE(first.acquire(dir));  // makes the folder
    EXPECT_FALSE(first.take_raise_request());
    {
        SingleInstance second;
        EXPECT_FALSE(second.acquire(dir));
    }
    EXPECT_TRUE(first.take_raise_request());
    EXPECT_FALSE(first.take_raise_request());  // once per request
    first.release();
    SingleInstance third;
    EXPECT_TRUE(third.acquire(dir));  // free again after release
    fs::remove_all(dir.parent_path());
}

TEST(SingleInstance, OwnUserFoldersHoldTheirOwnLocks) {
    const fs::path root =
        fs::temp_directory_path() / ("tarv_lock_dirs_" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Two games with user folders side by side run together; the same
    // user folder twice does not.
    SingleInstance a, b, again;
    ASSERT_TRUE(a.acquire(single_instance_folder(root / "one", root / "shared")));
    EXPECT_TRUE(b.acquire(single_instance_folder(root / "two", root / "shared")));
    EXPECT_FALSE(again.acquire(single_instance_folder(root / "one", root / "shared")));
    EXPECT_TRUE(fs::exists(root / "one" / "tarv.lock"));
    EXPECT_FALSE(fs::exists(root / "tarv.lock"));
    // Without --user-dir every game meets at the shared folder.
    EXPECT_EQ(single_instance_folder({}, root / "shared"), root / "shared");
    a.release();
    b.release();
    fs::remove_all(root);
}

}  // namespace
}  // namespace tarv
