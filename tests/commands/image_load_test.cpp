// bmpload and bmpload2 as scripts call them: frames made from image
// headers, the alpha marking by keys, FD blending, missing files and the
// background load with its busy count. The concurrent ones below are what
// the thread-sanitizer run watches.
#include <chrono>
#include <memory>

#include "frame_rig.h"
#include "encoders/image_encoders.h"
#include "gfx/image_codec.h"
#include "gfx/gated_files.h"
#include "gfx/image_load_pool.h"
#include "gfx/image_samples.h"

namespace tarv {
namespace {

using frame_test::px;
using frame_test::Rig;
using image_test::bmp_file;
using image_test::GatedFiles;
using image_test::words;

int32_t bmpload(Rig& rig, const char* command, int frame, int x, int y, const char* name, int key_a,
                int key_b, int mode) {
    push_int(rig.engine.vm, *rig.ctx, frame);
    push_int(rig.engine.vm, *rig.ctx, x);
    push_int(rig.engine.vm, *rig.ctx, y);
    push_string(rig.engine.vm, *rig.ctx, name);
    for (int v : {key_a, key_b, mode}) push_int(rig.engine.vm, *rig.ctx, v);
    return rig.finish(command, 7);
}

TEST(ImageLoad, NewFrameFromTheHeaderAndStoreRecords) {
    Rig rig;
    rig.ctx->line = 3;
    rig.write("pic.bmp", bmp_file(2, 1, 32, words({0x80FF0000, 0x00000001})));
    EXPECT_EQ(bmpload(rig, "bmpload", -1, 0, 0, "pic", 0, 0, 2), 0);
    Frame& f = rig.frame(0);
    EXPECT_EQ(f.width, 2);
    EXPECT_EQ(f.bpp, 32);
    EXPECT_EQ(f.has_alpha, 1);  // both keys 0
    EXPECT_EQ(px(f, 0, 0), 0x80FF0000u);
    EXPECT_EQ(f.dirty, 1);
    rig.call("framesize", {-2, 4});
    EXPECT_EQ(rig.pop_text(), "pic");
    rig.call("framesize", {-2, 5});
    EXPECT_EQ(rig.pop_text(), "main(line3,0)bmpload");

    // Keys 0 and 1: blended by alpha, and the frame is no longer marked.
    EXPECT_EQ(bmpload(rig, "bmpload", 0, 0, 0, "pic", 0, 1, 0), -999);
    EXPECT_EQ(f.has_alpha, 0);
    EXPECT_EQ(px(f, 0, 0), 0x80FF0000u);  // (255*127 + 255*128)/255 = 255
    EXPECT_EQ(px(f, 1, 0), 0x00000001u);

    // Mode 0: the screen's depth, 32 bits.
    EXPECT_EQ(bmpload(rig, "bmpload", -1, 0, 0, "pic", 1, 1, 0), 1);
    EXPECT_EQ(rig.frame(1).bpp, 32);
    EXPECT_EQ(rig.frame(1).has_alpha, 0);
}

TEST(ImageLoad, ANumberAsThePictureNameIsWrittenOut) {
    Rig rig;
    rig.write("70.bmp", bmp_file(2, 1, 32, words({0x00FF0000, 0x00000001})));
    for (int v : {-1, 0, 0, 70, 0, 0, 0}) push_int(rig.engine.vm, *rig.ctx, v);
    EXPECT_EQ(rig.finish("bmpload", 7), 0);
    EXPECT_EQ(rig.ctx->sp, 0);
    EXPECT_EQ(rig.frame(0).width, 2);
    rig.call("framesize", {-2, 4});
    EXPECT_EQ(rig.pop_text(), "70");
}

TEST(ImageLoad, MissingFilesAndBadTargets) {
    Rig rig;
    EXPECT_EQ(bmpload(rig, "bmpload", -1, 0, 0, "nothing", 0, 0, 2), -1);
    EXPECT_EQ(bmpload(rig, "bmpload2", -1, 0, 0, "nothing", 0, 0, 2), -1);
    EXPECT_EQ(rig.engine.frames.at(0), nullptr);
    EXPECT_TRUE(rig.platform.shown_boxes().empty());
    // A header whose size cannot be a frame makes none.
    rig.write("huge.bmp", bmp_file(-5, 4, 24, {}));
    EXPECT_EQ(bmpload(rig, "bmpload", -1, 0, 0, "huge", 0, 0, 2), -1);
    EXPECT_EQ(bmpload(rig, "bmpload2", 4, 0, 0, "nothing", 0, 0, 2), -999);
    EXPECT_NE(rig.last_box().find("破棄されたフレームです"), std::string::npos);
    EXPECT_NE(rig.last_box().find("bmpload"), std::string::npos);
}

TEST(ImageLoad, AlphaFdBlendsWithKeys255WhereBmpCopiesRaw) {
    Rig rig;
    const std::vector<uint32_t> pixels = {0x80FF0000};
    rig.write("a.bmp", encode_fd(1, 1, pixels, true));
    rig.write("b.bmp", bmp_file(1, 1, 32, words({0x80FF0000})));
    rig.run("frame", {1, 1, 0, 0});
    rig.run("frame", {1, 1, 0, 0});
    bmpload(rig, "bmpload", 0, 0, 0, "a", 255, 255, 0);
    bmpload(rig, "bmpload", 1, 0, 0, "b", 255, 255, 0);
    EXPECT_EQ(px(rig.frame(0), 0, 0), 0x00800000u);
    EXPECT_EQ(px(rig.frame(1), 0, 0), 0x80FF0000u);
}

TEST(ImageLoad, BackgroundLoadFinishesBeforeTheFrameIsUsed) {
    Rig rig;
    std::vector<uint32_t> pixels(64 * 64);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    rig.write("big.bmp", encode_fe(64, 64, pixels, false));
    for (int round = 0; round < 20; ++round) {
        EXPECT_EQ(bmpload(rig, "bmpload2", -1, 0, 0, "big", 1, 1, 0), 0);
        // point waits for the loader; the top row is the last buffer row.
        EXPECT_EQ(uint32_t(rig.run("point", {0, 5, 0})) & 0xFFFFFF, pixels[63 * 64 + 5] & 0xFFFFFF);
        EXPECT_EQ(rig.frame(0).busy, 0);
        EXPECT_EQ(rig.run("killframe", {0}), -999);
    }
    // Two loads into one frame, then shut-down waits for both.
    rig.run("frame", {64, 64, 0, 0});
    bmpload(rig, "bmpload2", 0, 0, 0, "big", 1, 1, 0);
    bmpload(rig, "bmpload2", 0, 1, 0, "big", 1, 1, 0);
    destroy_all_frames(rig.engine.screen_view);
    EXPECT_EQ(rig.engine.frames.at(0), nullptr);
}

// A 1x1 32-bit BMP of one colour, copied raw with keys 0, 0.
std::vector<uint8_t> dot(uint32_t colour) {
    return bmp_file(1, 1, 32, words({colour}));
}

TEST(ImageLoad, BackgroundResultsReachTheFrameOnlyWhenTaken) {
    Rig rig;
    rig.write("red.bmp", dot(0x00FF0000));
    rig.run("frame", {1, 1, 0, 0});
    bmpload(rig, "bmpload2", 0, 0, 0, "red", 0, 0, 2);
    EXPECT_EQ(rig.frame(0).busy, 1);
    // Decoded, but the frame is left alone until the script thread takes it.
    ASSERT_TRUE(rig.engine.frames.loads.wait_finished(nullptr, std::chrono::seconds(10)));
    EXPECT_EQ(px(rig.frame(0), 0, 0), 0u);
    EXPECT_EQ(rig.frame(0).busy, 1);
    rig.frame(0).dirty = 0;
    flush_frame_touches(rig.engine.screen_view);
    EXPECT_EQ(px(rig.frame(0), 0, 0), 0x00FF0000u);
    EXPECT_EQ(rig.frame(0).busy, 0);
    EXPECT_EQ(rig.frame(0).dirty, 1);
    EXPECT_EQ(rig.frame(0).has_alpha, 1);
}

TEST(ImageLoad, OutOfMemoryIsReportedWhenTheResultIsPlaced) {
    GatedFiles files;  // outlives the rig's workers
    Rig rig;
    files.files["big.bmp"] = {};  // read fails as out of memory
    rig.run("frame", {1, 1, 0, 0});
    Frame& f = rig.frame(0);
    ASSERT_TRUE(
        rig.engine.frames.loads.submit(ImageLoadJob{&f, 0, 0, "big", 1, 1, files.reader()}));
    ++f.busy;
    ASSERT_TRUE(rig.engine.frames.loads.wait_finished(&f, std::chrono::seconds(10)));
    EXPECT_TRUE(rig.platform.shown_boxes().empty());  // not from the worker
    f.dirty = 0;
    f.has_alpha = 1;
    EXPECT_EQ(rig.run("point", {0, 0, 0}), 0);
    EXPECT_NE(rig.last_box().find("メモリ確保が出来ません"), std::string::npos);
    EXPECT_EQ(f.has_alpha, 0);  // the keys still decide the marking
    EXPECT_EQ(f.dirty, 0);      // nothing read, nothing drawn
    EXPECT_EQ(f.busy, 0);
}

TEST(ImageLoad, ManyLoadsWhileTheScriptReadsAndDraws) {
    Rig rig;
    constexpr int kFrames = 6;
    constexpr int kRounds = 40;
    std::vector<uint32_t> pixels(32 * 32);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 977u);
    rig.write("fe.bmp", encode_fe(32, 32, pixels, false));
    rig.write("fd.bmp", encode_fd(32, 32, pixels, false));
    rig.write("dot.bmp", dot(0x00123456));
    for (int i = 0; i < kFrames; ++i) rig.run("frame", {32, 32, 0, 0});
    const char* names[] = {"fe", "fd", "dot"};
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kFrames; ++i) {
            bmpload(rig, "bmpload2", i, 0, 0, names[(round + i) % 3], 1, 1, 0);
        }
        // The script keeps drawing on and reading frames whose loads are queued.
        const int f = round % kFrames;
        rig.run("pset", {f, 31, 31, 0x00ABCDEF});
        EXPECT_EQ(rig.run("point", {f, 31, 31}), 0x00ABCDEF);
        rig.run("copy", {(f + 1) % kFrames, 0, 0, f, 0, 0, 32, 32});
        if (round % 7 == 0) flush_frame_touches(rig.engine.screen_view);
    }
    for (int i = 0; i < kFrames; ++i) {
        bmpload(rig, "bmpload2", i, 0, 0, "fe", 1, 1, 0);
        bmpload(rig, "bmpload2", i, 0, 0, names[i % 3], 1, 1, 0);
    }
    for (int i = 0; i < kFrames; ++i) {
        // The last load asked for is what each frame shows.
        const char* last = names[i % 3];
        const uint32_t want = last[0] == 'd' ? 0x00123456u : pixels[31 * 32 + 5] & 0xFFFFFF;
        if (last[0] == 'd') {
            EXPECT_EQ(uint32_t(rig.run("point", {i, 0, 0})) & 0xFFFFFF, want) << i;
        } else {
            EXPECT_EQ(uint32_t(rig.run("point", {i, 5, 0})) & 0xFFFFFF, want) << i;
        }
        EXPECT_EQ(rig.frame(i).busy, 0);
    }
    // Frames destroyed with loads still queued, then the rest at shut-down.
    for (int i = 0; i < kFrames; ++i) bmpload(rig, "bmpload2", i, 0, 0, "fe", 1, 1, 0);
    EXPECT_EQ(rig.run("killframe", {0}), -999);
    EXPECT_EQ(rig.engine.frames.at(0), nullptr);
    destroy_all_frames(rig.engine.screen_view);
    EXPECT_FALSE(rig.engine.frames.loads.unfinished(nullptr));
}

TEST(ImageLoad, EngineGoesWithLoadsStillQueued) {
    std::vector<uint32_t> pixels(64 * 64, 0xFF102030u);
    for (int n = 0; n < 5; ++n) {
        auto rig = std::make_unique<Rig>();
        rig->write("p.bmp", encode_fe(64, 64, pixels, false));
        rig->run("frame", {64, 64, 0, 0});
        for (int i = 0; i < 30; ++i) bmpload(*rig, "bmpload2", 0, i, 0, "p", 1, 1, 0);
        // The frame itself is released without taking the results.
        rig->engine.frames.slots[0].reset();
        rig.reset();
    }
}

}  // namespace
}  // namespace tarv
