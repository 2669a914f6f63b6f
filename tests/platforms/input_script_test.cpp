/*
 * Parses headless input script text into timed platform events and checks the result. One test
 * covers every event kind and how it fills the PlatformEvent fields, one checks the ordering by
 * time, and one checks that each malformed line fails with an error naming its line. Each call
 * gets a fresh vector and error string, and the error is printed only when a parse fails.
 */
#include "platforms/headless/input_script.h"

#include <gtest/gtest.h>

namespace tarv {
namespace {

using T = PlatformEvent::Type;

// The script mixes in a comment, a CRLF ending, a blank line, leading spaces and a last line with
// no newline, yet exactly nine entries must come back, so those lines must yield nothing.
TEST(InputScript, ParsesEveryEventKind) {
    std::vector<ScriptedInput> ev;
    std::string error;
    ASSERT_TRUE(
        parse_input_script("# a comment\n"
                           "100 move 12 -3\r\n"
                           "\n"
                           "  200 down left\n"
                           "210 up middle\n"
                           "300 wheel -2\n"
                           "310 hwheel +1\n"
                           "400 key 13 down\n"
                           "410 key 13 up\n"
                           "500 text こんにちは  world\n"
                           "600 close",
                           ev, error))
        << error;
    ASSERT_EQ(ev.size(), 9u);
    EXPECT_EQ(ev[0].time_ms, 100u);
    EXPECT_EQ(ev[0].event.type, T::mouse_move);
    EXPECT_EQ(ev[0].event.x, 12);
    EXPECT_EQ(ev[0].event.y, -3);
    EXPECT_EQ(ev[1].event.type, T::mouse_down);
    EXPECT_EQ(ev[1].event.button, MouseButton::left);
    EXPECT_EQ(ev[2].event.type, T::mouse_up);
    EXPECT_EQ(ev[2].event.button, MouseButton::middle);
    EXPECT_EQ(ev[3].event.type, T::wheel);
    EXPECT_EQ(ev[3].event.delta, -2);
    EXPECT_EQ(ev[4].event.type, T::hwheel);
    // The script wrote "+1", so a leading plus sign is accepted on wheel deltas.
    EXPECT_EQ(ev[4].event.delta, 1);
    EXPECT_EQ(ev[5].event.type, T::key_down);
    EXPECT_EQ(ev[5].event.vk, 13);
    EXPECT_EQ(ev[6].event.type, T::key_up);
    EXPECT_EQ(ev[7].event.type, T::text);
    // The text payload is everything after "text ", kept byte for byte, including the double space
    // and the multi-byte UTF-8.
    EXPECT_EQ(ev[7].event.utf8, "こんにちは  world");
    EXPECT_EQ(ev[8].event.type, T::close_request);
    EXPECT_EQ(ev[8].time_ms, 600u);
}

// The times 50, 10, 50, 10 come back as 10 a, 10 b, 50 down, 50 up; only a stable sort keeps a
// before b and down before up.
TEST(InputScript, SortsByTimeKeepingFileOrderForTies) {
    std::vector<ScriptedInput> ev;
    std::string error;
    ASSERT_TRUE(
        parse_input_script("50 key 65 down\n10 text a\n50 key 65 up\n10 text b\n", ev, error));
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].event.utf8, "a");
    EXPECT_EQ(ev[1].event.utf8, "b");
    EXPECT_EQ(ev[2].event.type, T::key_down);
    EXPECT_EQ(ev[3].event.type, T::key_up);
}

TEST(InputScript, BadLinesNameTheirLine) {
    const char* bad[] = {
        "x move 1 2", "10 move 1", "10 down both", "10 key 300 down", "10 key 13 press",
        "10 wheel",   "10 jump",   "10 close now", "-5 close",        "10 move 1 2 3",
    };
    for (const char* line : bad) {
        std::vector<ScriptedInput> ev;
        std::string error;
        EXPECT_FALSE(parse_input_script(std::string("1 close\n") + line, ev, error)) << line;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
}

}  // namespace
}  // namespace tarv
