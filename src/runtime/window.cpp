#include "runtime/window.h"

#include "common/sjis.h"
#include "common/text_encoding.h"
#include "runtime/engine.h"
#include "runtime/input.h"
#include "runtime/settings.h"
#include "runtime/window_events.h"
#include "screen/screen_mode.h"
#include "screen/screenshot.h"
#include "screen/update.h"

namespace tarv {

namespace {

constexpr size_t kTitleBufferBytes = 1023;

void show_title(Engine& engine, std::string_view sjis_text) {
    const std::string utf8 = utf8_from_game(engine.text.encoding, sjis_text);
    engine.platform.set_title(utf8);
    engine.trace.title(utf8);
}

// Typed text: single bytes as characters, double-byte Shift_JIS characters
// as one 16-bit code (lead byte high), as the input method delivers them.
// A UTF-8 game gets each character's code point instead.
void push_typed_text(InputState& input, std::string_view utf8, TextEncoding encoding) {
    if (encoding == TextEncoding::utf8) {
        for (size_t i = 0, n = 0; i < utf8.size(); i += n) {
            const uint32_t cp = decode_utf8(utf8, i, n);
            // The buffer holds 16-bit codes; characters beyond them are dropped.
            if (cp <= 0xFFFF) input.typed.push(uint16_t(cp));
        }
        return;
    }
    const std::string bytes = sjis_from_utf8(utf8);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (is_sjis_lead(c) && i + 1 < bytes.size()) {
            input.typed.push(uint16_t(c << 8 | static_cast<unsigned char>(bytes[++i])));
        } else {
            input.typed.push(c);
        }
    }
}

void mouse_moved(Engine& engine, int x, int y) {
    engine.shell.input.mouse_x = x;
    engine.shell.input.mouse_y = y;
    poll_mouse_buttons(engine.shell.input, engine.platform);
}

int click_kind(MouseButton b) {
    switch (b) {
        case MouseButton::left:
            return 1;
        case MouseButton::right:
            return 2;
        case MouseButton::middle:
            return 3;
    }
    return 1;
}

}  // namespace

uint32_t engine_time(Engine& engine) {
    const uint64_t now = engine.platform.now_ms();
    return uint32_t(
        (now + engine.shell.clock_base + fast_forward_gain(engine.shell.fast_forward, now)) &
        0x7FFFFFFFu);
}

void pump_messages(Engine& engine) {
    ShellState& shell = engine.shell;
    // Events taken off the queue during start-up come first.
    while (!shell.early_events.empty()) {
        PlatformEvent e = std::move(shell.early_events.front());
        shell.early_events.pop_front();
        handle_window_event(engine, e);
    }
    PlatformEvent event;
    while (engine.platform.poll_event(event)) handle_window_event(engine, event);
    // The ends of MIDI and CD plays arrive with the window's messages.
    engine.sound.deliver_stream_ends();
}

void set_window_title(Engine& engine, std::string_view sjis_title) {
    ShellState& shell = engine.shell;
    shell.title.assign(sjis_title.substr(0, std::min(sjis_title.size(), kTitleBufferBytes)));
    // A minimised window keeps showing "pause"; the buffer comes back on restore.
    if (shell.window_open && !shell.minimized) show_title(engine, shell.title);
}

void destroy_main_window(Engine& engine) {
    engine.shell.fatal_error = true;
    window_destroyed(engine);
}

void window_destroyed(Engine& engine) {
    ShellState& shell = engine.shell;
    shell.quit_flag = 2;
    shell.cleanup_pending = true;
}

void toggle_screen_mode(Engine& engine) {
    mode_request(engine.screen_view, engine.screen.mode.fullscreen == 1 ? 0 : 1);
    request_repaint(engine.screen_view);
}

void close_requested(Engine& engine) {
    ShellState& shell = engine.shell;
    if (shell.input.scripts_handle_close) {
        shell.input.close_requested = 1;
        return;
    }
    if (!shell.window_open || shell.quit_flag == 2) return;
    if (!confirm_exit(engine)) return;
    keep_settings_at_end(shell);
    shell.window_open = false;  // the recorded handle is cleared with the window
    window_destroyed(engine);
}

namespace {

// The window's own state: focus, minimise, restore and maximise, repaints.
void window_state_event(Engine& engine, const PlatformEvent& e) {
    ShellState& shell = engine.shell;
    using T = PlatformEvent::Type;
    switch (e.type) {
        case T::focus_gained:
            shell.window_active = true;
            // Back from another program: full screen is put back in place.
            if (engine.screen.mode.fullscreen == 1 && !engine.screen.mode.switch_busy)
                window_place(engine.screen_view);
            if (shell.quit_flag == 0) request_repaint(engine.screen_view);
            break;
        case T::focus_lost:
            shell.window_active = false;
            shell.input.left = 0;
            shell.input.right = 0;
            release_fast_forward(engine);
            break;
        case T::minimized:
            // Size changes are let alone while a movie holds the picture.
            if (engine.movie.open()) break;
            shell.minimized = true;
            show_title(engine, "pause");
            break;
        case T::restored:
            if (engine.movie.open()) break;
            shell.minimized = false;
            show_title(engine, shell.title);
            if (shell.quit_flag == 0) request_repaint(engine.screen_view);
            break;
        case T::maximized:
            // Maximising the window is the way into full screen, except
            // while a movie plays.
            if (engine.movie.open()) break;
            shell.minimized = false;
            show_title(engine, shell.title);
            if (!engine.screen.mode.switch_busy) mode_request(engine.screen_view, 1);
            break;
        case T::expose:
            if (shell.quit_flag == 0 && !modal_box_open(engine.error_log)) {
                request_repaint(engine.screen_view);
                update_screen(engine.screen_view);
            }
            break;
        default:
            break;
    }
}

// A key going down: the screenshot key, Alt+Enter, and the keys that type
// a character of their own.
void key_pressed(Engine& engine, const PlatformEvent& e) {
    if (e.vk == vk::f10) return;  // no system menu
    if (e.vk == vk::print_screen && !e.repeat) {
        save_player_screenshot(engine.platform, engine.trace, engine.shell.user_folder);
        return;
    }
    if (e.alt) {
        if (e.vk == vk::enter && !e.repeat && !engine.movie.open()) toggle_screen_mode(engine);
        return;
    }
    // The keys that produce a character message of their own.
    if (e.vk == vk::enter || e.vk == 0x08 || e.vk == 0x09 || e.vk == vk::escape) {
        engine.shell.input.typed.push(uint16_t(e.vk));
    }
}

// The mouse: position, buttons with their click latches, the wheels.
void mouse_event(Engine& engine, const PlatformEvent& e) {
    InputState& in = engine.shell.input;
    using T = PlatformEvent::Type;
    switch (e.type) {
        case T::mouse_move:
            mouse_moved(engine, e.x, e.y);
            break;
        case T::mouse_down: {
            const int kind = click_kind(e.button);
            record_click(in, kind, e.x, e.y);
            mouse_moved(engine, e.x, e.y);
            if (kind == 3) in.middle = 1;
            break;
        }
        case T::mouse_up:
            if (e.button == MouseButton::middle) {
                in.middle = 0;
            } else {
                poll_mouse_buttons(in, engine.platform);
            }
            break;
        case T::wheel:
            in.wheel += e.delta * 120;
            break;
        case T::hwheel:
            in.hwheel += e.delta * 120;
            break;
        default:
            break;
    }
}

}  // namespace

void handle_window_event(Engine& engine, const PlatformEvent& e) {
    using T = PlatformEvent::Type;
    switch (e.type) {
        case T::close_request:
            close_requested(engine);
            break;
        case T::key_down:
            if (!e.alt && fast_forward_key(engine, e.vk, true)) break;
            key_pressed(engine, e);
            break;
        case T::key_up:
            fast_forward_key(engine, e.vk, false);
            break;
        case T::joystick_changed:
            break;
        case T::text:
            push_typed_text(engine.shell.input, e.utf8, engine.text.encoding);
            break;
        case T::mouse_move:
        case T::mouse_down:
        case T::mouse_up:
        case T::wheel:
        case T::hwheel:
            mouse_event(engine, e);
            break;
        case T::focus_gained:
        case T::focus_lost:
        case T::minimized:
        case T::restored:
        case T::maximized:
        case T::expose:
            window_state_event(engine, e);
            break;
    }
}

}  // namespace tarv
