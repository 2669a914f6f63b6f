// The drawing tables built at start-up: the dissolve shuffle and the
// square roots of the filtered scaling.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/rng.h"
#include "gfx/frame_ops.h"

namespace tarv {
namespace {

TEST(DrawTables, ShuffleIsAPermutationAndSquareRootsAreExact) {
    DrawTables t;
    Rng rng;
    build_draw_tables(t, rng);
    std::vector<int> seen(256, 0);
    for (int v : t.shuffle) seen[size_t(v)]++;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 256);
    // Swapping slot s with (next() AND 255) from seed 3.
    EXPECT_EQ(std::vector<int>(t.shuffle.begin(), t.shuffle.begin() + 8),
              (std::vector<int>{255, 21, 78, 87, 119, 124, 198, 207}));
    EXPECT_EQ(t.shuffle[255], 88);
    EXPECT_EQ(t.sqrt_table[0], 0);
    EXPECT_EQ(t.sqrt_table[4], 16);
    EXPECT_EQ(t.sqrt_table[3], 13);
    EXPECT_EQ(t.sqrt_table[1023], 255);
    EXPECT_EQ(table_isqrt(t, 15), 3);
    EXPECT_EQ(table_isqrt(t, 16), 4);
    EXPECT_EQ(table_isqrt(t, 1000), 31);
    EXPECT_EQ(table_isqrt(t, 1100), 33);  // table gives 32; 32 * 34 < 1100 adds one
    EXPECT_EQ(table_isqrt(t, 65535), 255);
}

}  // namespace
}  // namespace tarv
