#include "common/sjis.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tarv {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(Sjis, EngineTextsBecomeTheirShiftJisBytes) {
    EXPECT_EQ(sjis("起動しました"), "\x8B\x4E\x93\xAE\x82\xB5\x82\xDC\x82\xB5\x82\xBD");
    EXPECT_EQ(sjis("を終了します"), "\x82\xF0\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB7");
}

TEST(Sjis, RoundTripsKeepEveryByte) {
    // 表 and ソ end in 0x5C, which must not turn into a separate backslash.
    const std::string trail5c = "\x95\x5C\x83\x5C";
    EXPECT_EQ(utf8_from_sjis(trail5c), "表ソ");
    EXPECT_EQ(sjis_from_utf8("表ソ"), trail5c);
    // Half-width katakana are single bytes.
    const std::string kana = "\xB1\xB2\xB3\xDF";
    EXPECT_EQ(utf8_from_sjis(kana), "ｱｲｳﾟ");
    EXPECT_EQ(sjis_from_utf8(utf8_from_sjis(kana)), kana);
    // ASCII stays ASCII: 0x5C is a backslash and 0x7E a tilde in paths.
    EXPECT_EQ(utf8_from_sjis("obj\\main.o ~"), "obj\\main.o ~");
    EXPECT_EQ(sjis_from_utf8("obj\\main.o ~"), "obj\\main.o ~");
    // Zero bytes inside a text are data.
    const std::string with_zero("a\0b", 3);
    EXPECT_EQ(utf8_from_sjis(with_zero), with_zero);
    EXPECT_EQ(utf8_from_sjis(""), "");
}

TEST(Sjis, BadInputIsReplacedNotDropped) {
    // A broken lead byte costs one replacement; the ASCII after it survives.
    EXPECT_EQ(utf8_from_sjis("\x81\x20x"), kReplacement + " x");
    EXPECT_EQ(utf8_from_sjis("ab\x82"), "ab" + kReplacement);  // cut off at the end
    EXPECT_EQ(utf8_from_sjis("\xFF"
                             "a"),
              kReplacement + "a");
    // Characters without a Shift_JIS code and bad UTF-8 become one '?' each.
    EXPECT_EQ(sjis_from_utf8("a\xF0\x9F\x98\x80"
                             "b"),
              "a?b");
    EXPECT_EQ(sjis_from_utf8("a\xFF"
                             "b\xC3"),
              "a?b?");
}

TEST(Sjis, ThreadsConvertIndependently) {
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 500; ++i) {
                if (utf8_from_sjis("\x95\x5C\x8E\xA6") != "表示") ++failures[t];
                if (sjis_from_utf8("ﾃｽﾄ") != "\xC3\xBD\xC4") ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace tarv
