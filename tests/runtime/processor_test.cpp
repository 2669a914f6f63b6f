// Processor identification fields, the clock figure and copy_bytes.
#include "runtime/processor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tarv {
namespace {

// The edx word sets bits 23 and 4, which in the CPUID feature layout are the MMX and TSC flags.
// The expected model 10 is only bits 4 to 7 (0xA) of 0x000306A9, so its extended model bits are
// not added in.
TEST(Processor, IdentificationFields) {
    ProcessorInfo info;
    // "GenuineIntel", signature family 6 model 10 stepping 9, MMX and TSC.
    apply_identification(info, 0x756e6547, 0x49656e69, 0x6c65746e, 0x000306A9, 0x00800010);
    EXPECT_STREQ(info.vendor.data(), "GenuineIntel");
    EXPECT_EQ(info.family, 6);
    EXPECT_EQ(info.model, 10);
    EXPECT_EQ(info.stepping, 9);
    EXPECT_EQ(info.simd_flag, 1);
    EXPECT_EQ(info.tsc_flag, 1);
    // This reuses the same info to show that a second call overwrites every checked field. An edx
    // of 0x10 keeps only bit 4, so the SIMD flag drops to 0. Signature 0x0480 gives family 4 from
    // bits 8 to 11 and model 8 from bits 4 to 7.
    apply_identification(info, 0, 0, 0, 0x0480, 0x10);
    EXPECT_EQ(info.simd_flag, 0);
    EXPECT_EQ(info.family, 4);
    EXPECT_EQ(info.model, 8);
}

TEST(Processor, ClockFigure) {
    // The result is ticks per microsecond times 1000. Here 48000000 / 20000 = 2400 per µs, which
    // is 2400000 kHz. The first argument is the figure kept when no new one can be measured.
    EXPECT_EQ(measured_khz(33000, 48000000ULL, 20000), 2400000);  // 2.4 GHz over 20 ms
    EXPECT_EQ(measured_khz(33000, 1000, 0), 33000);               // no time measured
    // 10 ticks over 20000 µs is 0 kHz in integer arithmetic, so the fallback 33000 comes back.
    EXPECT_EQ(measured_khz(33000, 10, 20000), 33000);             // a figure of 0 is not kept
}

TEST(Processor, CopyBytesBothPathsAgree) {
    std::vector<uint8_t> src(64);
    // Multiplying by 37 makes neighbouring bytes differ, so a copy shifted by one byte would not
    // match.
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 37 + 1);
    // A source starting at +3 and destination offsets 0 to 3 give every relative alignment.
    // Lengths 0 to 39 cover the empty copy and copies both shorter and longer than a wide block.
    for (size_t offset = 0; offset < 4; ++offset) {
        for (size_t n = 0; n < 40; ++n) {
            for (bool simd : {false, true}) {
                std::vector<uint8_t> dst(64, 0xEE);
                copy_bytes(dst.data() + offset, src.data() + 3, n, simd);
                for (size_t i = 0; i < dst.size(); ++i) {
                    // Bytes outside [offset, offset + n) must still hold the 0xEE fill, so any
                    // write past either end fails here.
                    const uint8_t want = i >= offset && i < offset + n ? src[3 + i - offset] : 0xEE;
                    ASSERT_EQ(dst[i], want) << offset << " " << n << " " << simd;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tarv
