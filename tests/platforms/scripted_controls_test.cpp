// The controls a scripted platform offers through the platform interface:
// keys held at start-up handed back, audio pulled in step with the clock.
#include <gtest/gtest.h>

#include "platforms/headless/headless_platform.h"

namespace tarv {
namespace {

TEST(ScriptedControls, HeldKeysAreReleasedAtTheCurrentTime) {
    HeadlessPlatform p;
    Platform& platform = p;
    ScriptedControls* controls = platform.scripted_controls();
    ASSERT_NE(controls, nullptr);
    EXPECT_FALSE(controls->release_held_keys());  // nothing held: nothing queued

    ScriptedInput down;
    down.event.type = PlatformEvent::Type::key_down;
    down.event.vk = 0x10;
    ScriptedInput later = down;
    later.time_ms = 50;
    later.event.vk = 0x41;
    p.add_input({down, later});
    PlatformEvent e;
    while (p.poll_event(e)) {
    }
    ASSERT_TRUE(p.key_pressed(0x10));
    p.sleep_until_ms(20);

    EXPECT_TRUE(controls->release_held_keys());
    ASSERT_TRUE(p.poll_event(e));  // due now, ahead of the later key
    EXPECT_EQ(e.type, PlatformEvent::Type::key_up);
    EXPECT_EQ(e.vk, 0x10);
    EXPECT_FALSE(p.key_pressed(0x10));
    EXPECT_FALSE(p.poll_event(e));
    EXPECT_FALSE(controls->release_held_keys());
}

TEST(ScriptedControls, AudioFollowsTheVirtualClock) {
    HeadlessPlatform p;
    ScriptedControls* controls = static_cast<Platform&>(p).scripted_controls();
    ASSERT_NE(controls, nullptr);
    std::vector<int16_t> out;
    p.sleep_until_ms(100);
    controls->render_audio_to_now(out);
    EXPECT_EQ(out.size(), 2u * 4410u);  // stereo, a tenth of a second at 44100 Hz
}

}  // namespace
}  // namespace tarv
