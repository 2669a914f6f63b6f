// Window events into the input state, and the input commands: click
// latches, wheel sums, typed characters, pad emulation, waits, the clock,
// close handling and titles.
#include "runtime/input.h"

#include <gtest/gtest.h>

#include <memory>

#include "commands/command_table.h"
#include "common/sjis.h"
#include "platforms/headless/headless_platform.h"
#include "runtime/engine.h"
#include "runtime/startup.h"
#include "runtime/window.h"
#include "runtime/window_events.h"
#include "vm/args.h"
#include "vm/command_set.h"
#include "vm/context.h"
#include "vm/interpreter.h"

namespace tarv {
namespace {

struct Rig {
    explicit Rig(PlatformOptions options = {}) : platform(options), engine(platform) {
        engine.shell.window_open = true;
        engine.shell.window_active = true;
        platform.create_window({});
        ctx = create_context(engine.vm, 0);
        engine.vm_host.bind_commands(command_handlers());
    }
    void send(PlatformEvent e) {
        platform.add_input({ScriptedInput{platform.now_ms(), std::move(e)}});
        pump_messages(engine);
    }
    void key(int vk_code, bool down) {
        PlatformEvent e;
        e.type = down ? PlatformEvent::Type::key_down : PlatformEvent::Type::key_up;
        e.vk = vk_code;
        send(e);
    }
    void click(MouseButton b, int x, int y) {
        PlatformEvent m;
        m.type = PlatformEvent::Type::mouse_move;
        m.x = x;
        m.y = y;
        send(m);
        PlatformEvent e;
        e.type = PlatformEvent::Type::mouse_down;
        e.button = b;
        e.x = x;
        e.y = y;
        send(e);
    }
    // Runs an input command with integer arguments (push order) and returns
    // its result, or -999 when it pushed none.
    int32_t run(const char* name, std::initializer_list<int32_t> args) {
        for (int32_t a : args) push_int(engine.vm, *ctx, a);
        const int32_t sp = ctx->sp;
        const CommandRow* c = find_command_row(name);
        EXPECT_NE(c, nullptr) << name;
        if (c) dispatch_command(engine.vm, *ctx, c->id);
        if (ctx->sp < sp - int32_t(args.size()) + 1) return -999;
        return ngetint(engine.vm, *ctx);
    }
    HeadlessPlatform platform;
    Engine engine;
    ScriptContext* ctx = nullptr;
};

TEST(Input, ClickLatches) {
    Rig r;
    r.click(MouseButton::left, 10, 20);
    r.click(MouseButton::left, 30, 40);  // overwrites the unread click
    EXPECT_EQ(r.run("mouse", {256}), 1);
    EXPECT_EQ(r.run("mouse", {257}), 30);
    EXPECT_EQ(r.run("mouse", {258}), 40);
    EXPECT_EQ(r.run("mouse", {259}), 0);  // next: empty until the next click
    EXPECT_EQ(r.run("mouse", {256}), 0);
    r.click(MouseButton::right, 5, 6);
    r.click(MouseButton::middle, 7, 8);
    EXPECT_EQ(r.run("mouse", {260}), 2);
    EXPECT_EQ(r.run("mouse", {261}), 5);
    EXPECT_EQ(r.run("mouse", {264}), 3);
    EXPECT_EQ(r.run("mouse", {266}), 8);
    EXPECT_EQ(r.run("mouse", {4}), 1);  // middle held
    EXPECT_EQ(r.run("mouse", {0}), 7);
    EXPECT_EQ(r.run("mouse", {5}), 0);
    EXPECT_EQ(r.run("mouse", {7}), -1);
    EXPECT_EQ(r.run("mouse", {-1}), 1);
    // Sixteen nexts bring the ring back to the first entry, now cleared.
    for (int i = 0; i < 16; ++i) r.run("mouse", {263});
    EXPECT_EQ(r.run("mouse", {260}), 0);
}

TEST(Input, WheelSumsAndTypedCharacters) {
    Rig r;
    PlatformEvent w;
    w.type = PlatformEvent::Type::wheel;
    w.delta = 2;
    r.send(w);
    w.delta = -1;
    r.send(w);
    w.type = PlatformEvent::Type::hwheel;
    w.delta = 3;
    r.send(w);
    EXPECT_EQ(r.run("mouse", {128}), 120);
    EXPECT_EQ(r.run("mouse", {129}), 360);
    EXPECT_EQ(r.run("pad", {9}), 120);
    EXPECT_EQ(r.run("pad", {10}), 360);

    PlatformEvent t;
    t.type = PlatformEvent::Type::text;
    t.utf8 = "a日";
    r.send(t);
    r.key(vk::enter, true);
    TypedChars& typed = r.engine.shell.input.typed;
    ASSERT_EQ(typed.count, 3);
    EXPECT_EQ(typed.pop(), 'a');
    const std::string nichi = sjis("日");
    EXPECT_EQ(typed.pop(), (uint8_t(nichi[0]) << 8) | uint8_t(nichi[1]));
    EXPECT_EQ(typed.pop(), 0x0D);
    EXPECT_EQ(typed.pop(), 0);
    t.utf8 = std::string(300, 'x');
    r.send(t);
    EXPECT_EQ(typed.count, 256);  // the rest is dropped
}

TEST(Input, PadFromKeyboard) {
    Rig r;
    EXPECT_EQ(r.run("pad", {0}), 0);
    r.key(vk::right, true);
    EXPECT_EQ(r.run("pad", {0}), 32000);
    r.key(vk::left, true);
    EXPECT_EQ(r.run("pad", {0}), 0);
    r.key(vk::right, false);
    EXPECT_EQ(r.run("pad", {0}), -32000);
    r.key(vk::up, true);
    EXPECT_EQ(r.run("pad", {1}), -32000);
    // Each button and one of its keys.
    const std::pair<int, int> buttons[] = {{2, 0x5A}, {3, vk::escape}, {4, 0x43},     {5, 0x41},
                                           {6, 0x53}, {7, vk::home},   {8, vk::pause}};
    for (auto [k, key] : buttons) {
        EXPECT_EQ(r.run("pad", {k}), 0) << k;
        r.key(key, true);
        EXPECT_EQ(r.run("pad", {k}), 1) << k;
        r.key(key, false);
    }
    EXPECT_EQ(r.run("pad", {-2}), 30000);
    EXPECT_EQ(r.run("pad", {11}), -1);
    EXPECT_EQ(r.run("pad", {300}), 0);  // virtual key 44
    r.key(44, true);
    EXPECT_EQ(r.run("pad", {300}), 1);
    r.engine.shell.input.ime_composing = true;
    EXPECT_EQ(r.run("pad", {300}), 0);
    EXPECT_EQ(r.run("pad", {600}), -1);
    // Detection without a joystick leaves the mode at 0.
    EXPECT_EQ(r.run("pad", {-1, -1}), 0);
    EXPECT_EQ(r.run("pad", {128}), -1);  // joystick 0 cannot be read
    // An inactive window answers only the wheel.
    r.engine.shell.window_active = false;
    EXPECT_EQ(r.run("pad", {0}), 0);
}

TEST(Input, WaitAndClock) {
    Rig r;
    ScriptContext& ctx = *r.ctx;
    r.platform.sleep_until_ms(2000);
    ctx.wake_time = 100;
    EXPECT_EQ(r.run("wait", {16}), -999);
    EXPECT_EQ(ctx.wake_time, 2000u);  // no catch-up after a stall
    r.run("wait", {16});
    EXPECT_EQ(ctx.wake_time, 2016u);
    ctx.wake_time = 100;
    r.run("wait", {-16});
    EXPECT_EQ(ctx.wake_time, 116u);  // negative: no correction
    EXPECT_EQ(r.run("vwait", {}), 30);
    EXPECT_EQ(ctx.wake_time, 132u);
    EXPECT_EQ(r.run("gettime", {}), 2000);
    EXPECT_EQ(r.run("cpuspeed", {}), 33000);

    r.engine.shell.clock_base = 0x80000000ULL - 2000 + 5;  // 31-bit wrap
    EXPECT_EQ(engine_time(r.engine), 5u);
}

TEST(Input, CursorAndCloseControl) {
    Rig r;
    r.run("cursor", {0});
    EXPECT_FALSE(r.platform.cursor_visible());
    r.run("cursor", {3});
    EXPECT_TRUE(r.platform.cursor_visible());
    EXPECT_EQ(r.engine.shell.input.cursor_shape, 2);
    r.run("cursor", {99});  // beyond the shapes: shape kept
    EXPECT_EQ(r.engine.shell.input.cursor_shape, 2);

    EXPECT_EQ(r.run("closectl", {2}), 2);
    PlatformEvent close;
    close.type = PlatformEvent::Type::close_request;
    r.send(close);
    EXPECT_TRUE(r.platform.shown_boxes().empty());  // no quit question
    EXPECT_EQ(r.engine.shell.quit_flag, 0);
    EXPECT_EQ(r.run("closectl", {0}), 1);
    EXPECT_EQ(r.run("closectl", {0}), 0);
    EXPECT_EQ(r.run("closectl", {1}), 1);
    EXPECT_EQ(r.run("closectl", {5}), 0);

    r.send(close);  // the quit question, answered OK by default
    ASSERT_EQ(r.platform.shown_boxes().size(), 1u);
    EXPECT_EQ(r.platform.shown_boxes()[0].text_utf8, "Lumoraを終了します");
    EXPECT_EQ(r.engine.shell.quit_flag, 2);
    EXPECT_FALSE(r.engine.shell.window_open);
}

TEST(Input, MouseWarpEventsAndShortArguments) {
    Rig r;
    EXPECT_EQ(r.run("setmouse", {40, 30}), -999);  // x, then y
    EXPECT_EQ(r.platform.mouse_state().x, 40);
    EXPECT_EQ(r.platform.mouse_state().y, 30);
    r.engine.shell.window_active = false;  // an inactive window keeps the pointer
    r.run("setmouse", {1, 2});
    EXPECT_EQ(r.platform.mouse_state().x, 40);
    r.engine.shell.window_active = true;

    // doevents takes the queued events in.
    PlatformEvent down;
    down.type = PlatformEvent::Type::mouse_down;
    down.button = MouseButton::left;
    down.x = 3;
    down.y = 4;
    r.platform.add_input({ScriptedInput{r.platform.now_ms(), down}});
    EXPECT_EQ(r.run("doevents", {}), -999);
    EXPECT_EQ(r.run("mouse", {256}), 1);

    // With its argument missing a command reports it and does not run: no
    // result is left behind.
    EXPECT_EQ(r.run("mouse", {}), -999);
    EXPECT_EQ(r.ctx->sp, 0);
    ASSERT_FALSE(r.platform.shown_boxes().empty());
    EXPECT_NE(r.platform.shown_boxes().back().text_utf8.find("パラメータがたりません"),
              std::string::npos);
}

TEST(Input, CancelledQuitQuestionKeepsRunning) {
    PlatformOptions o;
    o.answer = BoxAnswer::cancel;
    Rig r(o);
    PlatformEvent close;
    close.type = PlatformEvent::Type::close_request;
    r.send(close);
    EXPECT_EQ(r.platform.shown_boxes().size(), 1u);
    EXPECT_EQ(r.engine.shell.quit_flag, 0);
    EXPECT_TRUE(r.engine.shell.window_open);
}

TEST(Input, MinimiseShowsPauseAndRestoreTheTitleBuffer) {
    Rig r;
    set_window_title(r.engine, "First");
    PlatformEvent e;
    e.type = PlatformEvent::Type::minimized;
    r.send(e);
    EXPECT_EQ(r.platform.title(), "pause");
    set_window_title(r.engine, "Second");  // kept in the buffer while minimised
    EXPECT_EQ(r.platform.title(), "pause");
    e.type = PlatformEvent::Type::restored;
    r.send(e);
    EXPECT_EQ(r.platform.title(), "Second");

    PlatformEvent lost;
    lost.type = PlatformEvent::Type::focus_lost;
    r.engine.shell.input.left = 1;
    r.send(lost);
    EXPECT_EQ(r.engine.shell.input.left, 0);
    EXPECT_EQ(r.run("mouse", {-1}), 0);
}

// A headless platform with one joystick whose state the test sets.
class JoystickPlatform : public HeadlessPlatform {
  public:
    int joystick_count() override { return 1; }
    bool joystick_state(int index, JoystickState& state) override {
        if (index != device) return false;
        state = stick;
        return true;
    }
    int device = 0;
    JoystickState stick;
};

TEST(Input, PadWithJoystick) {
    JoystickPlatform platform;
    Engine engine(platform);
    engine.shell.window_active = true;
    engine.shell.settings.joystick_mode = -1;  // detect at the first query
    platform.device = 1;                       // found only as the second device
    platform.stick.axis_x = 0;                 // pushed fully left
    platform.stick.buttons = 0b100;            // button 3
    platform.add_input({ScriptedInput{0, [] {
                                          PlatformEvent e;
                                          e.type = PlatformEvent::Type::key_down;
                                          e.vk = vk::right;
                                          return e;
                                      }()}});
    pump_messages(engine);
    EXPECT_EQ(pad_state(engine.shell, engine.platform, 0),
              -32000);  // the stick wins over the arrow key
    EXPECT_EQ(engine.shell.settings.joystick_mode, 1);
    EXPECT_EQ(pad_state(engine.shell, engine.platform, 1), 0);  // centred
    EXPECT_EQ(pad_state(engine.shell, engine.platform, 4), 1);  // button 3
    EXPECT_EQ(pad_state(engine.shell, engine.platform, 2), 0);
    EXPECT_EQ(joy_state(engine.platform, 1, 0), -32768);
    EXPECT_EQ(joy_state(engine.platform, 1, 10), 1);  // button 2 (bit 2)
    EXPECT_EQ(joy_state(engine.platform, 0, 0), -1);  // device 0 cannot be read
    platform.stick.axis_x = 32768 + 20000;   // within the dead zone: the keyboard decides
    EXPECT_EQ(pad_state(engine.shell, engine.platform, 0), 32000);

    // At start-up a held stick asks whether to turn the joystick off.
    platform.stick.axis_x = 65535;
    check_stuck_pad(engine);
    ASSERT_EQ(platform.shown_boxes().size(), 1u);
    EXPECT_EQ(platform.shown_boxes()[0].title_utf8, "ジョイスティック(パッド)設定");
    EXPECT_NE(platform.shown_boxes()[0].text_utf8.find("(X 32000,Y 0 ボタン 0,0,1,0,0,0)"),
              std::string::npos);
    EXPECT_EQ(engine.shell.settings.joystick_mode, 0);  // answered Yes
}

TEST(Input, KeysHeldAtStartUpAreReleasedForTheGame) {
    HeadlessPlatform platform;
    Engine engine(platform);
    PlatformEvent shift;
    shift.type = PlatformEvent::Type::key_down;
    shift.vk = vk::shift;
    platform.add_input({ScriptedInput{0, shift}});
    PlatformEvent e;
    while (platform.poll_event(e)) {
    }
    ASSERT_TRUE(key_down(engine.platform, vk::shift));
    init_input(engine.shell, engine.platform);
    EXPECT_FALSE(key_down(engine.platform, vk::shift));
    // The release waits for the window's first pump like any early event.
    ASSERT_EQ(engine.shell.early_events.size(), 1u);
    EXPECT_EQ(engine.shell.early_events[0].type, PlatformEvent::Type::key_up);
    EXPECT_EQ(engine.shell.early_events[0].vk, vk::shift);

    init_input(engine.shell, engine.platform);  // nothing held any more: nothing added
    EXPECT_EQ(engine.shell.early_events.size(), 1u);
}

}  // namespace
}  // namespace tarv
