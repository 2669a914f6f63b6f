// The background picture loads' worker pool on its own: results of one
// frame are handed out in the order they were asked for, and the pool joins
// its workers when it goes away with jobs still queued. The thread-sanitizer
// run watches these.
#include "gfx/image_load_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "blend_frames.h"
#include "gfx/frame_ops.h"
#include "gfx/gated_files.h"
#include "gfx/image_samples.h"

namespace tarv {
namespace {

constexpr auto& px = testing_frames::get;
using image_test::bmp_file;
using image_test::GatedFiles;
using image_test::words;

// A 1x1 32-bit BMP of one colour, copied raw with keys 0, 0.
std::vector<uint8_t> dot(uint32_t colour) {
    return bmp_file(1, 1, 32, words({colour}));
}

ImageLoadJob job_for(Frame* f, const char* name, GatedFiles& files) {
    return ImageLoadJob{f, 0, 0, name, 0, 0, files.reader()};
}

TEST(ImageLoadPool, OneFramesResultsWaitForItsEarlierLoads) {
    GatedFiles files;
    files.files["a.bmp"] = dot(0x000000A1);
    files.files["b.bmp"] = dot(0x000000B2);
    files.files["c.bmp"] = dot(0x000000C3);
    Frame f1, f2;
    ImageLoadPool pool;
    files.hold("a.bmp");
    auto a = job_for(&f1, "a", files);
    auto b = job_for(&f1, "b", files);
    auto c = job_for(&f2, "c", files);
    ASSERT_TRUE(pool.submit(std::move(a)));
    ASSERT_TRUE(pool.submit(std::move(b)));
    ASSERT_TRUE(pool.submit(std::move(c)));
    // f2's load is independent of f1's held one.
    EXPECT_TRUE(pool.wait_finished(&f2, std::chrono::seconds(10)));
    EXPECT_FALSE(pool.wait_finished(&f1, std::chrono::milliseconds(20)));
    EXPECT_TRUE(pool.unfinished(&f1));
    EXPECT_TRUE(pool.unfinished(nullptr));
    // b may be done, but it must not overtake a into the same frame.
    std::vector<ImageLoadResult> first = pool.take_finished();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].frame, &f2);
    files.release("a.bmp");
    ASSERT_TRUE(pool.wait_finished(&f1, std::chrono::seconds(10)));
    EXPECT_TRUE(pool.take_finished(&f2).empty());
    std::vector<ImageLoadResult> rest = pool.take_finished(&f1);
    ASSERT_EQ(rest.size(), 2u);
    // Placed in order, the later picture ends on top.
    for (const ImageLoadResult& r : rest) EXPECT_EQ(r.frame, &f1);
    auto frame = create_frame(1, 1, 32, 0);
    TouchReport t;
    for (ImageLoadResult& r : rest) {
        r.frame = frame.get();
        EXPECT_TRUE(place_image_load(*frame, r, t));
    }
    EXPECT_EQ(px(*frame, 0, 0), 0x000000B2u);
    EXPECT_EQ(t.count, 2);
    EXPECT_FALSE(pool.unfinished(nullptr));
}

TEST(ImageLoadPool, GoingAwayWithJobsQueuedDropsThemAndJoins) {
    GatedFiles files;
    files.files["slow.bmp"] = dot(1);
    Frame f;
    files.hold("slow.bmp");
    std::thread opener;
    {
        ImageLoadPool pool(2);
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(pool.submit(job_for(&f, "slow", files)));
        // The workers are held inside their first jobs; they are let go only
        // while the pool is already being destroyed.
        opener = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            files.release("slow.bmp");
        });
    }
    opener.join();
    std::lock_guard l(files.m);
    EXPECT_LE(files.reads, 2);  // only jobs already running were read
}

}  // namespace
}  // namespace tarv
