// bmpload and bmpload2 as scripts call them: frames made from image
// headers, the alpha marking by keys, FD blending, missing files and the
// background load with its busy count.
#include "frame_rig.h"
#include "gfx/image_codec.h"
#include "image_samples.h"

namespace tarv {
namespace {

using frame_test::px;
using frame_test::Rig;
using image_test::bmp_file;
using image_test::words;

int32_t bmpload(Rig& rig, const char* command, int frame, int x, int y, const char* name, int key_a,
                int key_b, int mode) {
    push_int(rig.engine, *rig.ctx, frame);
    push_int(rig.engine, *rig.ctx, x);
    push_int(rig.engine, *rig.ctx, y);
    push_string(rig.engine, *rig.ctx, name);
    for (int v : {key_a, key_b, mode}) push_int(rig.engine, *rig.ctx, v);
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
    destroy_all_frames(rig.engine);
    EXPECT_EQ(rig.engine.frames.at(0), nullptr);
}

}  // namespace
}  // namespace tarv
