#include "runtime/main_loop.h"

#include "gfx/frame_ops.h"
#include "runtime/engine.h"
#include "runtime/input.h"
#include "runtime/settings.h"
#include "runtime/window.h"
#include "runtime/window_events.h"
#include "screen/frame_slots.h"
#include "screen/screen_create.h"
#include "screen/update.h"
#include "vm/context.h"
#include "vm/scheduler.h"

namespace tarv {

namespace {

bool limit_reached(Engine& engine) {
    const RunOptions& o = engine.shell.options;
    if (o.max_frames >= 0 && engine.shell.frames >= o.max_frames) return true;
    if (o.until_ms >= 0 && (long long)engine_time(engine) >= o.until_ms) return true;
    return false;
}

// Sleeps until the main script is due: one millisecond past its wake time,
// since it runs only once its wake time is earlier than the clock (a real
// sleep overshoots that far anyway, and sleeping to the wake time itself
// would spin through passes until the clock moves on). A headless run's
// virtual clock moves the same way, and by 1 ms in a pass that would not
// sleep, so every pass takes time.
void sleep_for_main_context(Engine& engine) {
    Platform& p = engine.platform;
    ScriptContext* main = engine.vm.context_table[0].get();
    const uint64_t now = p.now_ms();
    int64_t d = -1;
    if (main) d = int64_t(main->wake_time) - int64_t(engine_time(engine));
    d = fast_forward_real_ms(engine.shell.fast_forward, d);
    if (d >= 0) {
        p.sleep_until_ms(now + uint64_t(d) + 1);
    } else if (p.virtual_clock()) {
        p.sleep_until_ms(now + 1);
    }
}

}  // namespace

void main_loop(Engine& engine, const std::function<void()>& after_pass) {
    ShellState& shell = engine.shell;
    shell.in_main_loop = true;
    pump_messages(engine);
    while (shell.quit_flag == 0 && !limit_reached(engine)) {
        poll_mouse_buttons(engine.shell.input, engine.platform);
        if (!engine.vm.context_table[0]) break;
        run_frame(engine.vm);
        if (shell.quit_flag != 0) break;
        flush_frame_touches(
            engine.screen_view);  // places the pictures finished background loads decoded
        if (fast_forward_shows(shell.fast_forward, engine.platform.now_ms()))
            update_screen(engine.screen_view);
        sleep_for_main_context(engine);
        // A virtual clock plays (and streams) the sound as it moves.
        if (ScriptedControls* scripted = engine.platform.scripted_controls()) {
            engine.sound.follow_clock(*scripted);
        }
        const MouseState m = engine.platform.mouse_state();
        shell.input.mouse_x = m.x;
        shell.input.mouse_y = m.y;
        pump_messages(engine);
        ++shell.frames;
        if (after_pass) after_pass();
    }
    shell.in_main_loop = false;
    if (shell.window_open) {
        keep_settings_at_end(shell);
        if (shell.quit_flag != 2) window_destroyed(engine);
        shell.window_open = false;
    }
}

void shut_down(Engine& engine) {
    // The destruction handler's work, run here because a script step may
    // have been running when the window went down.
    ShellState& shell = engine.shell;
    shell.quit_flag = 2;
    shell.cleanup_pending = false;
    free_all_contexts(engine.vm);
    destroy_all_frames(engine.screen_view);  // waits for background picture loads
    screen_destroy(engine.screen);
    engine.sound.shut_down();
    engine.platform.close_audio();
    if (engine.platform.has_window()) engine.platform.destroy_window();
}

}  // namespace tarv
