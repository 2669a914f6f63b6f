// The frame store and the frame commands: creation and its errors, the
// validation messages and labels, killframe, framesize, pset, clip, getbits
// and putbits.

#include "frame_rig.h"

namespace tarv {
namespace {

using frame_test::px;
using frame_test::Rig;
using frame_test::set_px;

TEST(FrameCommands, CreatesLowestFreeSlotsAndRecordsTheSite) {
    Rig rig;
    // The context name, this line number and the command are kept with each frame as the text that
    // framesize -2, 5 returns ("main(line12,0)frame").
    rig.ctx->line = 12;
    // Each new frame takes the lowest empty slot. A depth of 0 gives 32 bits, and the fourth
    // argument becomes the alpha flag.
    EXPECT_EQ(rig.run("frame", {4, 3, 0, 0}), 0);
    EXPECT_EQ(rig.run("frame", {0, 0, 8, 0}), 1);
    EXPECT_EQ(rig.frame(0).bpp, 32);
    EXPECT_EQ(rig.frame(1).bpp, 8);
    EXPECT_EQ(rig.frame(0).has_alpha, 0);
    EXPECT_EQ(rig.run("frame", {2, 2, 32, 2}), 2);
    EXPECT_EQ(rig.frame(2).has_alpha, 1);
    // The pixel buffer starts on a 16-byte boundary.
    EXPECT_EQ(uintptr_t(rig.frame(2).pixels) % 16, 0u);

    // Frame -2 reads the store rather than one frame: selector 0 gives the slot count, selector 1
    // gives 3 here with three frames made, and an unknown selector such as 9 gives -1.
    EXPECT_EQ(rig.run("framesize", {-2, 0}), 8192);
    EXPECT_EQ(rig.run("framesize", {-2, 1}), 3);
    EXPECT_EQ(rig.run("framesize", {-2, 2}), 2);
    EXPECT_EQ(rig.run("framesize", {-2, 3}), 2);
    EXPECT_EQ(rig.run("framesize", {-2, 9}), -1);
    rig.call("framesize", {-2, 5});
    EXPECT_EQ(rig.pop_text(), "main(line12,0)frame");
    // Per-frame selectors 0 to 3 give width, height, bit depth and the alpha flag.
    EXPECT_EQ(rig.run("framesize", {0, 0}), 4);
    EXPECT_EQ(rig.run("framesize", {0, 1}), 3);
    EXPECT_EQ(rig.run("framesize", {1, 2}), 8);
    EXPECT_EQ(rig.run("framesize", {0, 3}), 0);

    // killframe pushes nothing and empties the slot.
    EXPECT_EQ(rig.run("killframe", {1}), -999);
    EXPECT_EQ(rig.engine.frames.at(1), nullptr);
    EXPECT_EQ(rig.run("frame", {1, 1, 0, 0}), 1);  // the freed number comes back first
    // Numbers outside the store are ignored without a box. An empty slot inside it, such as 7 in
    // the validation cases, is fatal instead.
    EXPECT_EQ(rig.run("killframe", {-1}), -999);   // out of range: ignored
    EXPECT_EQ(rig.run("killframe", {9000}), -999);
    EXPECT_TRUE(rig.platform.shown_boxes().empty());
}

TEST(FrameCommands, NegativeSizeNamesBothNumbers) {
    Rig rig;
    // A negative size shows a box naming both numbers and the command, and no frame is made.
    EXPECT_EQ(rig.run("frame", {-3, 7, 0, 0}), -999);
    EXPECT_NE(rig.last_box().find("フレーム作成サイズが異常(-3,7)です。"), std::string::npos);
    EXPECT_NE(rig.last_box().find("frame"), std::string::npos);
    EXPECT_EQ(rig.engine.frames.at(0), nullptr);
}

TEST(FrameCommands, StoreFullAfter8192Frames) {
    Rig rig;
    // The slots are filled directly, so the next frame command finds no free slot and fails.
    for (int i = 0; i < kFrameSlots; ++i) {
        rig.engine.frames.place(i, create_frame(0, 0, 32, 0));
    }
    EXPECT_EQ(rig.run("frame", {1, 1, 0, 0}), -999);
    EXPECT_NE(rig.last_box().find("フレーム枚数が最大数を越えました。"), std::string::npos);
}

TEST(FrameCommands, ValidationMessagesAndLabels) {
    struct Case {
        const char* command;
        std::initializer_list<int32_t> args;
        const char* message;
        const char* label;
    };
    const Case cases[] = {
        {"pset", {8192, 0, 0, 0}, "無効なフレームです", "pset"},
        {"pset", {-1, 0, 0, 0}, "無効なフレームです", "pset"},
        {"line", {5, 0, 0, 1, 1, 0}, "破棄されたフレームです", "line"},
        {"copy", {0, 0, 0, 5, 0, 0, 1, 1}, "破棄されたフレームです", "copy(dist)"},
        {"ccopy", {5, 0, 0, 0, 0, 0, 1, 1}, "破棄されたフレームです", "ccopy(sour)"},
        {"killframe", {7}, "無効なフレーム番号です", "killframe"},
        {"framesize", {3, 0}, "破棄されたフレームです", "framesize"},
    };
    // Each case gets a fresh rig holding only frame 0. So 3, 5 and 7 are empty slots, and 8192 and
    // -1 lie outside the store. The label names the command and, for copy and ccopy, which operand
    // failed, and the script ends.
    for (const Case& c : cases) {
        Rig rig;
        rig.run("frame", {2, 2, 0, 0});
        rig.run(c.command, c.args);
        const std::string box = rig.last_box();
        EXPECT_NE(box.find(c.message), std::string::npos) << c.command << ": " << box;
        EXPECT_NE(box.find(c.label), std::string::npos) << c.command << ": " << box;
        EXPECT_TRUE(rig.ctx->ended);
    }
}

TEST(FrameCommands, PsetOpacityRule) {
    Rig rig;
    rig.run("frame", {3, 1, 0, 0});
    // A source alpha of 0 writes the colour raw. Otherwise each channel is (dst*(255-a) +
    // src*a)/255, truncated.
    rig.run("pset", {0, 0, 0, 0x00FF0000});
    EXPECT_EQ(px(rig.frame(0), 0, 0), 0x00FF0000u);
    rig.run("pset", {0, 1, 0, int32_t(0xFFFF0000u)});
    EXPECT_EQ(px(rig.frame(0), 1, 0), 0x00FF0000u);  // (0*0 + 255*255)/255, alpha kept
    set_px(rig.frame(0), 2, 0, 0x33000010);
    rig.run("pset", {0, 2, 0, int32_t(0x80FF0000u)});
    // blue (16*127 + 0)/255 = 7, red (0 + 255*128)/255 = 128
    EXPECT_EQ(px(rig.frame(0), 2, 0), 0x33800007u);
    // x = 5 is past width 3.
    rig.run("pset", {0, 5, 0, 1});  // outside: skipped
    EXPECT_TRUE(rig.platform.shown_boxes().empty());
}

TEST(FrameCommands, ClipFindsTheBoundingBox) {
    Rig rig;
    rig.run("frame", {6, 5, 0, 0});
    // An all-zero frame gives its width and height for selectors 0 and 1 and -1 for the right and
    // bottom edges.
    EXPECT_EQ(rig.run("clip", {0, 0}), 6);
    EXPECT_EQ(rig.run("clip", {0, 1}), 5);
    EXPECT_EQ(rig.run("clip", {0, 2}), -1);
    EXPECT_EQ(rig.run("clip", {0, 3}), -1);
    set_px(rig.frame(0), 4, 1, 0x01000000);  // alpha alone counts
    set_px(rig.frame(0), 2, 3, 0x00000001);
    // Any nonzero bit counts, so pixels (4,1) and (2,3) give inclusive edges 2, 1, 4, 3.
    EXPECT_EQ(rig.run("clip", {0, 0}), 2);
    EXPECT_EQ(rig.run("clip", {0, 1}), 1);
    EXPECT_EQ(rig.run("clip", {0, 2}), 4);
    EXPECT_EQ(rig.run("clip", {0, 3}), 3);
    EXPECT_EQ(rig.run("clip", {0, 7}), -1);
}

TEST(FrameCommands, ClipIntoAnArrayTakesTheArrayFirst) {
    Rig rig;
    rig.run("frame", {6, 5, 0, 0});
    set_px(rig.frame(0), 4, 1, 0x00000001);
    set_px(rig.frame(0), 2, 3, 0x00000001);
    VarBody* body = rig.ctx->locals.create(rig.engine.vm, 9);
    Value* var = pool_alloc(rig.engine.vm);
    var->type = VT_VARIABLE;
    var->i = 9;
    // The array variable is pushed before the integer arguments.
    push(*rig.ctx, var);
    // Selector 4 fills the array and pushes nothing; the whole call is popped.
    EXPECT_EQ(rig.run("clip", {0, 4}), -999);
    // sp 0 shows the array operand was popped along with the integers.
    EXPECT_EQ(rig.ctx->sp, 0);
    EXPECT_EQ(rig.last_box(), "");
    ASSERT_EQ(body->slots.size(), 4u);
    const int32_t box[] = {2, 1, 4, 3};
    for (size_t k = 0; k < 4; ++k) {
        ASSERT_NE(body->slots[k], nullptr) << k;
        EXPECT_EQ(body->slots[k]->i, box[k]) << k;
    }
}

TEST(FrameCommands, PointReadsRawValues) {
    Rig rig;
    rig.run("frame", {3, 3, 8, 0});
    set_px(rig.frame(0), 1, 2, 200);
    rig.frame(0).palette[200] = 0x123456;
    // point returns the stored palette index, not its colour, and gives -1 outside the frame.
    EXPECT_EQ(rig.run("point", {0, 1, 2}), 200);
    EXPECT_EQ(rig.run("point", {0, 3, 0}), -1);
    EXPECT_EQ(pixel_colour(rig.frame(0), 1, 2), 0x123456u);
}

TEST(FrameCommands, GetbitsAndPutbitsSampleThePixels) {
    Rig rig;
    rig.run("frame", {4, 2, 0, 0});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) set_px(rig.frame(0), x, y, uint32_t(0x10 * y + x));
    // 2 x 1 samples of a 4 x 2 area starting at x = 1: columns 1 and 3, row 0;
    // a third column outside the frame stores all ones.
    rig.call("getbits", {0, 1, 0, 4, 2, 2, 1});
    std::string bits = rig.pop_text();
    // Each sample is 4 bytes in blue, green, red order, and the fourth byte is 0xFF.
    ASSERT_EQ(bits.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(bits.begin(), bits.end()),
              (std::vector<uint8_t>{0x01, 0, 0, 0xFF, 0x03, 0, 0, 0xFF}));
    // A 2-wide area with 2 samples steps one column: columns 3 and 4. Column 4 lies outside, so
    // its bytes are 0xFF.
    rig.call("getbits", {0, 3, 0, 2, 1, 2, 1});
    bits = rig.pop_text();
    EXPECT_EQ(uint8_t(bits[4]), 0xFF);
    EXPECT_EQ(uint8_t(bits[7]), 0xFF);

    // putbits scales a 2 x 1 image onto 4 x 2 pixels with the opacity rule.
    const std::string image("\x11\x22\x33\x00\x00\x00\xFF\xFF", 8);
    rig.run("frame", {4, 2, 0, 0});
    set_px(rig.frame(1), 3, 1, 0x7F000000);
    push_string(rig.engine.vm, *rig.ctx, image);
    // Frame 1, 2 x 1 source, drawn at (0,0) over 4 x 2, so each source pixel covers 2 x 2. The
    // second source pixel has alpha 0xFF, so it is blended onto the 0x7F-alpha pixel.
    EXPECT_EQ(rig.run("putbits", {2, 1, 1, 0, 0, 4, 2}), -999);
    EXPECT_EQ(px(rig.frame(1), 0, 0), 0x00332211u);
    EXPECT_EQ(px(rig.frame(1), 1, 1), 0x00332211u);
    EXPECT_EQ(px(rig.frame(1), 3, 1), 0x7FFF0000u);  // blended, alpha kept
    // A text shorter than sw x sh x 4 draws nothing.
    push_string(rig.engine.vm, *rig.ctx, image.substr(0, 7));
    // Seven bytes are fewer than 2 * 1 * 4 = 8.
    rig.run("putbits", {2, 1, 1, 0, 0, 1, 1});
    EXPECT_TRUE(rig.platform.shown_boxes().empty());
}

}  // namespace
}  // namespace tarv
