#include <gtest/gtest.h>

#include <filesystem>

#include "platforms/fonts.h"

namespace tarv {
namespace {

// The Japanese faces that stand in for the Windows ones come from Debian's
// fonts-ipafont packages, which the build installs.
TEST(Fonts, FontconfigListsTheJapaneseFaces) {
    const auto faces = list_system_fonts();
    bool gothic = false, mincho = false;
    for (const auto& f : faces) {
        EXPECT_TRUE(std::filesystem::exists(f.file)) << f.file;
        if (f.family_utf8 == "IPAGothic" || f.family_utf8 == "IPAゴシック") gothic = true;
        if (f.family_utf8 == "IPAMincho" || f.family_utf8 == "IPA明朝") mincho = true;
    }
    EXPECT_TRUE(gothic);
    EXPECT_TRUE(mincho);
}

}  // namespace
}  // namespace tarv
