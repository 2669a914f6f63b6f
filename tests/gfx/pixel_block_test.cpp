#include "gfx/pixel_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace tarv {
namespace {

// Small and huge-page sized blocks: cache-line aligned, inside their
// allocation, zeroed through the slack when asked, and writable to the end.
TEST(PixelBlock, AlignedZeroedAndWholeForEverySize) {
    for (size_t bytes : {size_t(0), size_t(4), size_t(1280 * 4), size_t(2) << 20,
                         size_t(1280 * 720 * 4), size_t(5) << 20}) {
        std::unique_ptr<uint8_t[]> raw;
        uint8_t* pixels = allocate_pixel_block(raw, bytes, true);
        ASSERT_NE(pixels, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pixels) % 64, 0u) << bytes;
        EXPECT_GE(pixels, raw.get());
        EXPECT_TRUE(std::all_of(pixels, pixels + bytes + 16, [](uint8_t b) { return b == 0; }))
            << bytes;
        std::fill(pixels, pixels + bytes + 16, uint8_t(0xA5));  // the sanitizers watch this
    }
}

TEST(PixelBlock, ImpossibleSizeFailsAndLeavesNothing) {
    std::unique_ptr<uint8_t[]> raw(new uint8_t[4]);
    EXPECT_EQ(allocate_pixel_block(raw, SIZE_MAX - 8, false), nullptr);
    EXPECT_EQ(raw, nullptr);
}

}  // namespace
}  // namespace tarv
