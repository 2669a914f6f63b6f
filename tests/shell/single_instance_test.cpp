// One game at a time: the second lock fails and leaves a raise request.
#include "shell/single_instance.h"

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

}  // namespace
}  // namespace tarv
