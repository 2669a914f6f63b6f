// Hostile arguments: every copy must stay inside its frames (the sanitizer
// build turns a stray access into a failure) and must not run for ever.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "blend_frames.h"
#include "common/rng.h"
#include "gfx/blend_copy.h"
#include "gfx/dissolve.h"
#include "gfx/filter_subpixel.h"
#include "gfx/frame_ops.h"
#include "gfx/mosaic_copy.h"
#include "gfx/rotate_copy.h"
#include "gfx/transform_copy.h"
#include "gfx/zoom_copy.h"

namespace tarv {
namespace {

using namespace testing_frames;

// Runs 6000 rounds through fifteen kinds of copy, each call given random frames and positions,
// sizes and parameters drawn from extreme and small values; the test passes when nothing strays
// and the reported count stays bounded.
TEST(CopyBounds, HostileArgumentsStayInside) {
    DrawTables t;
    Rng gen;
    build_draw_tables(t, gen);
    FrameStore store;
    // Extremes around zero and at both ends of int32_t, where the sum of a position and a size can
    // overflow.
    const int32_t edges[] = {INT_MIN, INT_MIN + 1, -100000, -7,     -1,          0,      1,
                             3,       5,           9,       100000, INT_MAX - 1, INT_MAX};
    // Reals for the subpixel, rotated and shaped copies, including infinity and NaN.
    const float reals[] = {-1e30f, -1e9f, -3.5f, -0.5f, 0.0f,     0.25f,
                           2.75f,  7.0f,  1e9f,  1e30f, INFINITY, NAN};
    // A fixed seed makes every run draw the same arguments, so a failure reproduces.
    std::mt19937 rng(12345);
    auto pick = [&] { return edges[rng() % std::size(edges)]; };
    // Small values run from -3 to 8, near the sizes of the frames below, so some calls overlap
    // their frames.
    auto small = [&] { return int32_t(rng() % 12) - 3; };
    // One draw in four takes an extreme, and the rest stay small.
    auto any = [&] { return rng() % 4 == 0 ? pick() : small(); };
    auto real = [&] {
        // Half the reals come from the table above, and the rest are thirds from -20/3 to 19/3.
        return rng() % 2 ? reals[rng() % std::size(reals)] : float(int(rng() % 40) - 20) / 3;
    };
    std::vector<std::unique_ptr<Frame>> frames;
    // Frames of 32, 8 and 24 bits in differing shapes, down to a single pixel, are picked at
    // random for each frame argument, so source and destination may be the same frame.
    frames.push_back(make_frame(5, 4, 32, false));
    frames.push_back(make_frame(5, 4, 32, true));
    frames.push_back(make_frame(3, 6, 8, false));
    frames.push_back(make_frame(4, 3, 24, false));
    frames.push_back(make_frame(1, 1, 32, true));
    for (auto& f : frames) pattern(*f, uint32_t(f->width * 7 + f->bpp));
    auto fr = [&]() -> Frame& { return *frames[rng() % frames.size()]; };
    int32_t table[256];
    for (int k = 0; k < 256; ++k) table[k] = k * 37;
    // Counts, for each kind of copy, the rounds whose report shows something drawn.
    int drew[15] = {};
    for (int round = 0; round < 6000; ++round) {
        TouchReport r;
        // round % 15 picks the kind, so each kind runs 400 times in the 6000 rounds.
        switch (round % 15) {
            case 0:
                blend_copy({fr(), any(), any()}, {fr(), any(), any()}, {fr(), any(), any()},
                           {any(), any()}, any(), &r);
                break;
            case 1:
                acm_copy({fr(), any(), any()}, {fr(), any(), any()}, {fr(), any(), any()},
                         {fr(), any(), any()}, {any(), any()}, {any(), any(), any()}, &r);
                // A second call takes small arguments only, so this kind also gets calls whose
                // rectangles can overlap the frames.
                acm_copy({fr(), small(), small()}, {fr(), small(), small()},
                         {fr(), small(), small()}, {fr(), small(), small()}, {small(), small()},
                         {small(), small(), small()}, &r);

                break;
            case 2:
                grey_copy({fr(), any(), any()}, {fr(), any(), any()}, {any(), any()},
                          uint32_t(any()), &r);
                break;
            case 3:
                negative_copy({fr(), any(), any()}, {fr(), any(), any()}, {any(), any()}, &r);
                break;
            case 4:
                table_copy({fr(), any(), any()}, {fr(), any(), any()}, {any(), any()}, table, store,
                           &r);
                break;
            case 5:
                dodge_copy({fr(), any(), any()}, {fr(), any(), any()}, {fr(), any(), any()},
                           {any(), any()}, any(), &r);
                dodge_copy({fr(), small(), small()}, {fr(), small(), small()},
                           {fr(), small(), small()}, {small(), small()}, small(), &r);

                break;
            case 6:
                displace_copy({fr(), any(), any()}, {fr(), any(), any()}, {fr(), any(), any()},
                              {any(), any()}, any(), &r);
                break;
            case 7:
                uv_copy({fr(), any(), any()}, fr(), {fr(), any(), any()}, {any(), any()}, &r);
                break;
            case 8:
                dissolve_fill({fr(), any(), any()}, {any(), any()}, uint32_t(any()), any(), any(),
                              t, &r);
                dissolve_copy({fr(), any(), any()}, {fr(), any(), any()}, {any(), any()}, any(),
                              any(), t, &r);
                break;
            case 9:
                zoom_copy({fr(), any(), any()}, {any(), any()}, {fr(), any(), any()},
                          {any(), any()}, &r);
                break;
            case 10:
                smooth_zoom_copy({fr(), small(), small()}, {small(), small()}, {fr(), any(), any()},
                                 {any(), any()}, t, &r);
                smooth_zoom_copy({fr(), any(), any()}, {any(), any()}, {fr(), small(), small()},
                                 {small(), small()}, t, &r);
                break;
            case 11:
                mosaic_copy({fr(), any(), any()}, {fr(), any(), any()}, {any(), any()}, any(),
                            int(rng() % 5), &r);
                break;
            case 12:
                subpixel_copy({fr(), any(), any()}, fr(), {real(), real()}, {any(), any()}, real(),
                              &r);
                break;
            case 13:
                // Sizes run from 7 to 18 for the first call, while the second takes any() % 64,
                // which keeps the sign and gives -63 to 63.
                rotate_copy({fr(), any(), any()}, {small() + 10, small() + 10}, fr(),
                            {real(), real()}, {real(), real()}, real(), &r);
                rotate_copy({fr(), any(), any()}, {any() % 64, any() % 64}, fr(), {real(), real()},
                            {real(), real()}, real(), &r);
                break;
            case 14:
                triangle_copy(fr(), {{real(), real()}, {real(), real()}, {real(), real()}}, fr(),
                              {{real(), real()}, {real(), real()}, {real(), real()}}, &r);
                trapezoid_copy(
                    fr(), {{real(), real()}, {real(), real()}, {real(), real()}, {real(), real()}},
                    fr(), {any(), any()}, {any(), any()}, &r);
                // Corners paired on x = 1 and x = 4, and in the next call on y = 1 and y = 5, give
                // shapes with edges straight along an axis.
                trapezoid_copy(fr(), {{1, real()}, {4, real()}, {1, real()}, {4, real()}}, fr(),
                               {any(), any()}, {any(), any()}, &r);
                trapezoid_copy(fr(), {{real(), 1}, {real(), 1}, {real(), 5}, {real(), 5}}, fr(),
                               {any(), any()}, {any(), any()}, &r);
                break;
        }
        // However hostile the arguments, a copy reports a count of at most four.
        EXPECT_LE(r.count, 4);
        if (r.count > 0) ++drew[round % 15];
    }
    // The arguments are hostile but not hopeless: most kinds of copy still draw now and then.
    int kinds = 0;
    for (int k = 0; k < 15; ++k) kinds += drew[k] > 0 ? 1 : 0;
    // At least ten of the fifteen kinds must have drawn in some round, which shows the random
    // arguments reach the drawing code and not only the clipping.
    EXPECT_GE(kinds, 10);
}

}  // namespace
}  // namespace tarv
