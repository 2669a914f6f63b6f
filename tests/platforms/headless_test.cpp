/*
 * Checks the headless platform against its virtual clock. Time starts at 0 and moves only through
 * sleep_until_ms, which also releases scripted input and drives the audio callback, so each test
 * advances the clock and then polls or renders. Other tests cover message boxes answered from
 * options, the kept copy of a presented image, user folders from XDG variables or a user-dir
 * option, and make_platform's error on a bad input file.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platforms/headless/headless_platform.h"
#include "platforms/make_platform.h"

namespace tarv {
namespace {

using T = PlatformEvent::Type;

// Parses an input script, each line a time in ms, an event kind and its arguments; a parse error
// fails the test with its message.
std::vector<ScriptedInput> parse(const char* text) {
    std::vector<ScriptedInput> ev;
    std::string error;
    EXPECT_TRUE(parse_input_script(text, ev, error)) << error;
    return ev;
}

TEST(HeadlessClock, StartsAtZeroAndMovesOnlyForward) {
    HeadlessPlatform p;
    EXPECT_TRUE(p.virtual_clock());
    EXPECT_EQ(p.now_ms(), 0u);
    p.sleep_until_ms(17);
    EXPECT_EQ(p.now_ms(), 17u);
    EXPECT_EQ(p.now_us(), 17000u);
    p.sleep_until_ms(5);  // a wake time in the past does not move it back
    EXPECT_EQ(p.now_ms(), 17u);
    p.sleep_until_ms(18);
    EXPECT_EQ(p.now_ms(), 18u);
}

TEST(HeadlessInput, EventsArriveWhenTheClockReachesThem) {
    HeadlessPlatform p;
    ASSERT_TRUE(p.create_window(WindowSpec{}));
    // Events at 0 ms are due at once, the rest wait for the clock. The key 65 down at 20 ms comes
    // while key 164 is held, so it carries alt.
    p.add_input(
        parse("0 move 30 40\n10 down right\n10 key 164 down\n20 key 65 down\n"
              "30 key 164 up\n30 up right\n"));
    PlatformEvent e;
    ASSERT_TRUE(p.poll_event(e));
    // A new window reports focus first, before any scripted event.
    EXPECT_EQ(e.type, T::focus_gained);  // the headless window is always active
    ASSERT_TRUE(p.poll_event(e));
    EXPECT_EQ(e.type, T::mouse_move);
    EXPECT_FALSE(p.poll_event(e));
    EXPECT_EQ(p.mouse_state().x, 30);

    p.sleep_until_ms(10);
    ASSERT_TRUE(p.poll_event(e));
    EXPECT_EQ(e.type, T::mouse_down);
    EXPECT_EQ(e.button, MouseButton::right);
    EXPECT_EQ(e.x, 30);  // button events carry the pointer position
    EXPECT_EQ(e.y, 40);
    EXPECT_TRUE(p.mouse_state().right);
    // Holding the right button also makes key 0x02 read pressed.
    EXPECT_TRUE(p.key_pressed(0x02));
    ASSERT_TRUE(p.poll_event(e));
    EXPECT_TRUE(p.key_pressed(164));
    EXPECT_TRUE(p.key_pressed(18));  // either Alt key answers for VK_MENU
    EXPECT_FALSE(p.poll_event(e));

    // At 25 ms only the 20 ms event is due; the 30 ms ones still wait.
    p.sleep_until_ms(25);
    ASSERT_TRUE(p.poll_event(e));
    EXPECT_EQ(e.vk, 65);
    EXPECT_TRUE(e.alt);
    EXPECT_TRUE(p.key_pressed(65));

    p.sleep_until_ms(30);
    while (p.poll_event(e)) {
    }
    // Draining the 30 ms events releases key 164 and the right button; key 65 had no up event, so
    // it stays pressed.
    EXPECT_FALSE(p.key_pressed(18));
    EXPECT_FALSE(p.mouse_state().right);
    EXPECT_TRUE(p.key_pressed(65));
}

// Unset, the answer is ok or yes. A set answer missing from the box maps to another: cancel on
// yes/no gives no, no on ok/cancel gives cancel, and ok-only gives ok.
TEST(HeadlessBoxes, AnsweredByChoiceOrDefaultButton) {
    HeadlessPlatform plain;
    EXPECT_EQ(plain.message_box(BoxIcon::warning, BoxButtons::ok, "t", "x"), BoxAnswer::ok);
    EXPECT_EQ(plain.message_box(BoxIcon::question, BoxButtons::ok_cancel, "t", "x"), BoxAnswer::ok);
    EXPECT_EQ(plain.message_box(BoxIcon::question, BoxButtons::yes_no, "t", "x"), BoxAnswer::yes);
    // Each box shown is recorded in order with its buttons.
    ASSERT_EQ(plain.shown_boxes().size(), 3u);
    EXPECT_EQ(plain.shown_boxes()[1].buttons, BoxButtons::ok_cancel);

    PlatformOptions o;
    o.answer = BoxAnswer::cancel;
    HeadlessPlatform cancel(o);
    EXPECT_EQ(cancel.message_box(BoxIcon::question, BoxButtons::ok_cancel, "t", "x"),
              BoxAnswer::cancel);
    EXPECT_EQ(cancel.message_box(BoxIcon::question, BoxButtons::yes_no, "t", "x"), BoxAnswer::no);
    EXPECT_EQ(cancel.message_box(BoxIcon::warning, BoxButtons::ok, "t", "x"), BoxAnswer::ok);
    o.answer = BoxAnswer::no;
    HeadlessPlatform no(o);
    EXPECT_EQ(no.message_box(BoxIcon::question, BoxButtons::yes_no_cancel, "t", "x"),
              BoxAnswer::no);
    EXPECT_EQ(no.message_box(BoxIcon::question, BoxButtons::ok_cancel, "t", "x"),
              BoxAnswer::cancel);
    EXPECT_EQ(parse_box_answer("yes"), BoxAnswer::yes);
    EXPECT_FALSE(parse_box_answer("maybe"));
}

TEST(HeadlessPresent, KeepsACopyOfThePresentedImage) {
    HeadlessPlatform p;
    int w = -1, h = -1;
    EXPECT_TRUE(p.presented_image(w, h).empty());
    EXPECT_EQ(w, 0);
    // Pitch counts pixels: rows are 3 wide, and each trailing 99 is padding the copy drops.
    std::vector<uint32_t> image = {1, 2, 99, 3, 4, 99};  // 2x2 with a pitch of 3
    p.present(image.data(), 2, 2, 3, Rect{0, 0, 2, 2});
    image[0] = 7;  // the platform holds its own copy
    EXPECT_EQ(p.presented_image(w, h), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
}

TEST(HeadlessAudio, PullsTheCallbackAlongTheVirtualClock) {
    HeadlessPlatform p;
    std::vector<int16_t> out;
    p.sleep_until_ms(10);
    // 10 ms at 44100 Hz is 441 stereo frames, 882 values of silence.
    p.render_audio_to_now(out);  // before the device opens: silence
    EXPECT_EQ(out.size(), 441u * 2);
    long long pulled = 0;
    ASSERT_TRUE(p.open_audio(44100, [&](int16_t* frames, int count) {
        for (int i = 0; i < count * 2; ++i) frames[i] = 5;
        pulled += count;
    }));
    // The next 1000 ms pull exactly 44100 frames from the callback, appended after the silence.
    p.sleep_until_ms(1010);
    p.render_audio_to_now(out);
    EXPECT_EQ(pulled, 44100);
    EXPECT_EQ(out.size(), (441u + 44100u) * 2);
    EXPECT_EQ(out.back(), 5);
    p.render_audio_to_now(out);  // no time passed: nothing more
    EXPECT_EQ(pulled, 44100);
}

// Restores an environment variable when the test ends.
class EnvGuard {
  public:
    // Records whether the variable was set at all, so an empty value is restored rather than
    // removed.
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v, had_ = true;
    }
    ~EnvGuard() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    // Kept as a pointer, so the name must outlive the guard; the string literals here do.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(HeadlessFolders, XdgVariablesAndUserDirOverride) {
    EnvGuard g1("XDG_CONFIG_HOME"), g2("XDG_DATA_HOME"), g3("HOME");
    setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    setenv("XDG_DATA_HOME", "/tmp/data", 1);
    HeadlessPlatform p;
    EXPECT_EQ(p.config_dir(), std::filesystem::path("/tmp/cfg/Orvik"));
    EXPECT_EQ(p.user_folder("ゲーム"), std::filesystem::path("/tmp/data/Orvik/ゲーム"));
    // A relative data home falls back to HOME/.local/share.
    setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
    setenv("HOME", "/tmp/home", 1);
    EXPECT_EQ(p.user_data_root(), std::filesystem::path("/tmp/home/.local/share/Orvik"));
    PlatformOptions o;
    // user_dir replaces the per-game folder itself, with no game name appended.
    o.user_dir = "/tmp/mine";
    HeadlessPlatform own(o);
    EXPECT_EQ(own.user_folder("ゲーム"), std::filesystem::path("/tmp/mine"));
    EXPECT_FALSE(own.shell_open("https://example.org/"));
}

TEST(MakePlatform, HeadlessReportsABadInputFile) {
    PlatformOptions o;
    o.headless = true;
    o.input_file = "/nonexistent/input.txt";
    std::string error;
    // An unreadable input file gives no platform and an error naming the path; without one, a
    // headless platform on the virtual clock is made.
    EXPECT_EQ(make_platform(o, error), nullptr);
    EXPECT_NE(error.find("/nonexistent/input.txt"), std::string::npos);
    o.input_file.clear();
    auto p = make_platform(o, error);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->virtual_clock());
}

}  // namespace
}  // namespace tarv
