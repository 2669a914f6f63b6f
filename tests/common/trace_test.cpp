/*
 * Checks two things: json_quote's escaping, and that a Trace writes one JSON object per line for
 * each call. json_quote keeps valid UTF-8, escapes quotes, backslashes and control bytes, and
 * turns bytes that are not UTF-8 into U+FFFD. A Trace writes nothing until open succeeds, then
 * writes its events in call order.
 */
#include "common/trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace tarv {
namespace {

TEST(JsonQuote, EscapesWhatJsonNeedsAndKeepsUtf8) {
    EXPECT_EQ(json_quote("plain"), "\"plain\"");
    EXPECT_EQ(json_quote("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(json_quote("l1\nl2\r\t"), "\"l1\\nl2\\r\\t\"");
    EXPECT_EQ(json_quote(std::string("\x01\x1f\x7f", 3)), "\"\\u0001\\u001f\\u007f\"");
    EXPECT_EQ(json_quote(std::string("a\0b", 3)), "\"a\\u0000b\"");
    EXPECT_EQ(json_quote("終了"), "\"終了\"");
    // Bytes that are not UTF-8 (a stray Shift_JIS byte) keep the line valid.
    EXPECT_EQ(json_quote("a\x95\x5C"), "\"a\xEF\xBF\xBD\\\\\"");
    // Each of the three bytes of the encoded surrogate gets its own replacement character, so the
    // quoted text holds three of them.
    EXPECT_EQ(json_quote("\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");  // surrogate
}

TEST(Trace, WritesOneEventPerLine) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("tarv-trace-" + std::to_string(std::random_device{}()) + ".jsonl");
    {
        Trace trace;
        trace.box("warning", "t", "x", "ok");  // not open yet: nothing
        ASSERT_TRUE(trace.open(file.string()));
        trace.box("question", "Lumora", "Lumoraを終了します", "cancel");
        trace.title("タイトル \"1\"");
        trace.log("Sndskip", "error1");
        // The expected line shows this second argument pasted after the event name unchanged, so
        // the caller must pass fields that are already quoted JSON.
        trace.event("shot", "\"file\":\"a.png\"");
        trace.exit(0, 12, 345);
    }
    // The block above ends the Trace's lifetime, so the test relies on every line being in the
    // file before it reads it back.
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    std::filesystem::remove(file);
    EXPECT_EQ(all.str(),
              "{\"ev\":\"box\",\"kind\":\"question\",\"title\":\"Lumora\","
              "\"text\":\"Lumoraを終了します\",\"answer\":\"cancel\"}\n"
              "{\"ev\":\"title\",\"text\":\"タイトル \\\"1\\\"\"}\n"
              "{\"ev\":\"log\",\"category\":\"Sndskip\",\"text\":\"error1\"}\n"
              "{\"ev\":\"shot\",\"file\":\"a.png\"}\n"
              "{\"ev\":\"exit\",\"code\":0,\"frames\":12,\"time\":345}\n");
}

}  // namespace
}  // namespace tarv
