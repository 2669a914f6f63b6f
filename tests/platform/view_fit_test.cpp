// Scaling the canvas into the window and mapping the mouse back through
// scale and centring offset; the display-mode and filter options.
#include "platform/view_fit.h"

#include <gtest/gtest.h>

#include "platform/platform_options.h"

namespace tarv {
namespace {

TEST(ViewFit, KeepsTheAspectAndCentres) {
    Rect t = fit_canvas(640, 480, 1920, 1080, false);
    EXPECT_EQ(t.w, 1440);
    EXPECT_EQ(t.h, 1080);
    EXPECT_EQ(t.x, 240);
    EXPECT_EQ(t.y, 0);
    t = fit_canvas(800, 600, 1280, 1024, false);
    EXPECT_EQ(t.w, 1280);
    EXPECT_EQ(t.h, 960);
    EXPECT_EQ(t.y, 32);
    // Whole numbers only: the largest that fits, never below 1.
    t = fit_canvas(640, 480, 1920, 1080, true);
    EXPECT_EQ(t.w, 1280);
    EXPECT_EQ(t.h, 960);
    EXPECT_EQ(t.x, 320);
    EXPECT_EQ(t.y, 60);
    t = fit_canvas(640, 480, 320, 200, true);
    EXPECT_EQ(t.w, 640);
    EXPECT_EQ(t.x, -160);
    EXPECT_EQ(whole_scale(640, 480, Rect{0, 0, 1440, 1080}), 2);
    EXPECT_EQ(whole_scale(640, 480, Rect{0, 0, 600, 450}), 1);
}

TEST(ViewFit, MouseMapsThroughScaleAndOffset) {
    // 640 x 480 picture centred in an 800 x 600 mode, shown on 1280 x 1024.
    ViewFit fit;
    fit.canvas_width = 800;
    fit.canvas_height = 600;
    fit.offset_x = 80;
    fit.offset_y = 60;
    fit.target = fit_canvas(800, 600, 1280, 1024, false);
    int x = 0, y = 0;
    output_to_game(fit, 640, 512, x, y);  // the middle of the display
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    output_to_game(fit, 128, 32 + 96, x, y);  // the picture's top-left corner
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    output_to_game(fit, 127, 32 + 95, x, y);  // just outside it: negative, not folded to 0
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    output_to_game(fit, 0, 0, x, y);  // the bar above the canvas
    EXPECT_EQ(x, -80);
    EXPECT_EQ(y, -80);
    // There and back again lands on the same game pixel.
    for (int gx : {0, 1, 319, 639}) {
        for (int gy : {0, 239, 479}) {
            int ox = 0, oy = 0;
            game_to_output(fit, gx, gy, ox, oy);
            output_to_game(fit, ox, oy, x, y);
            EXPECT_EQ(x, gx);
            EXPECT_EQ(y, gy);
        }
    }
}

TEST(DisplayModesOption, ReadsModesAndRejectsNonsense) {
    std::vector<DisplayMode> modes;
    ASSERT_TRUE(parse_display_modes("800x600,1024x768x16", modes));
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_TRUE((modes[0] == DisplayMode{800, 600, 32}));
    EXPECT_TRUE((modes[1] == DisplayMode{1024, 768, 16}));
    for (const char* bad : {"", "800", "800x", "x600", "0x600", "800x600,", "800x600;640x480",
                            "-800x600", "800x600x", "99999x600"}) {
        std::vector<DisplayMode> kept{{1, 1, 32}};
        EXPECT_FALSE(parse_display_modes(bad, kept)) << bad;
        EXPECT_EQ(kept.size(), 1u) << bad;
    }
    EXPECT_EQ(parse_scale_filter("sharp"), ScaleFilter::sharp);
    EXPECT_EQ(parse_scale_filter("linear"), ScaleFilter::linear);
    EXPECT_EQ(parse_scale_filter("nearest"), ScaleFilter::nearest);
    EXPECT_FALSE(parse_scale_filter("bilinear"));
}

}  // namespace
}  // namespace tarv
