/*
 * Moves the screen between a window and full screen, and decides where the picture goes in each.
 * The platform applies every layout, and each one is built by layout_for from ScreenState's image
 * size, chosen display size and centring offset, or from the desktop's frame sizes. mode_request
 * wraps mode_set with the busy flag, the 256-colour guard and saving the mode to the settings.
 * mode_set goes to full screen through switch_to_fullscreen, which searches the display modes and
 * undoes its changes when the platform refuses. screen_init and screen_info are the script-facing
 * entries and call mode_request, screen_recreate and recentre.
 */
#include "screen/screen_mode.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/sjis.h"
#include "common/trace.h"
#include "screen/screen_create.h"
#include "screen/screen_services.h"
#include "screen/screen_state.h"
#include "screen/screen_view.h"
#include "screen/sprites.h"
#include "screen/update.h"

namespace tarv {
namespace {

enum class Path { gdi, directdraw, direct3d };

// use_direct3d only counts when use_directx is set.
Path display_path(const ScreenState& s) {
    if (!s.use_directx) return Path::gdi;
    return s.use_direct3d ? Path::direct3d : Path::directdraw;
}

void show(const ScreenView& view, const std::string& utf8_text, const char* utf8_title) {
    view.services.show_message(sjis(utf8_text), sjis(utf8_title));
}

std::string failed_switch_text(const char* what, int width, int height, int depth) {
    char text[160];
    std::snprintf(text, sizeof text, "%sの画面切り替えに失敗しました(%dx%d,%dbpp)", what, width,
                  height, depth);
    return text;
}

// The settings file keeps the mode the game was left in.
void remember_mode(const ScreenView& view) {
    view.services.keep_fullscreen_setting(view.screen.mode.fullscreen == 1);
}

// In full screen the canvas is the chosen mode, grown to the picture when the picture is larger,
// with the picture at the centring offset. In a window the canvas is the picture, and the client
// area is the picture times the desktop's window scale, which is at least 1. Example: a 640x480
// picture at scale 2 gets a 1280x960 client area, moved inside window_rect's outer rectangle by
// the left and top frame sizes.
ScreenLayout layout_for(const ScreenView& view) {
    ScreenState& s = view.screen;
    ScreenLayout layout;
    layout.picture_width = s.screen->image.width;
    layout.picture_height = s.screen->image.height;
    if (s.mode.fullscreen == 1) {
        layout.fullscreen = true;
        layout.canvas_width = std::max(s.screen->display_width, layout.picture_width);
        layout.canvas_height = std::max(s.screen->display_height, layout.picture_height);
        layout.offset_x = s.centre_x;
        layout.offset_y = s.centre_y;
        return layout;
    }
    layout.canvas_width = layout.picture_width;
    layout.canvas_height = layout.picture_height;
    const DesktopInfo desktop = view.platform.desktop();
    const int scale = std::max(1, desktop.window_scale);
    const int client_w = layout.picture_width * scale, client_h = layout.picture_height * scale;
    const Rect outer = window_rect(desktop, client_w, client_h);
    layout.window =
        Rect{outer.x + desktop.frame_left, outer.y + desktop.frame_top, client_w, client_h};
    return layout;
}

void compute_offset(ScreenState& s) {
    s.centre_x = centring_offset(s.screen->display_width, s.screen->image.width);
    s.centre_y = centring_offset(s.screen->display_height, s.screen->image.height);
}

// The trace tells tests where the picture went.
void trace_layout(const ScreenView& view, const ScreenLayout& l) {
    char fields[200];
    std::snprintf(
        fields, sizeof fields,
        "\"fullscreen\":%d,\"canvas\":[%d,%d],\"offset\":[%d,%d],\"window\":[%d,%d,%d,%d]",
        l.fullscreen ? 1 : 0, l.canvas_width, l.canvas_height, l.offset_x, l.offset_y, l.window.x,
        l.window.y, l.window.w, l.window.h);
    view.trace.event("screen", fields);
}

// The full-screen switch: the mode search of the back-end in use, then the
// platform shows the canvas of that mode. 0 on success.
int switch_to_fullscreen(const ScreenView& view) {
    ScreenState& s = view.screen;
    ModeState& m = s.mode;
    const int width = s.screen->image.width, height = s.screen->image.height;
    const std::vector<DisplayMode> modes = view.platform.display_modes();
    const Path path = display_path(s);
    // The depth asked of the search follows the back-end. GDI takes the desktop's depth and
    // DirectDraw the wanted full-screen depth. Direct3D asks for 0 (any depth) when 32 bits are
    // wanted and -1 otherwise, so after the first fit only a mode reporting -1 bits could replace
    // it.
    int depth = m.fullscreen_depth;
    if (path == Path::gdi) depth = view.platform.desktop().depth;
    if (path == Path::direct3d) depth = m.fullscreen_depth == 32 ? 0 : -1;
    const std::optional<DisplayMode> found = find_display_mode(modes, width, height, depth);
    // No mode holds the picture, so the mode falls back to window, undoing the 1 that mode_set
    // wrote. Only the DirectDraw path re-places the window before its message.
    if (!found) {
        m.fullscreen = 0;
        switch (path) {
            case Path::gdi:
                show(view,
                     "ビデオカードに一致する画面モードがありませんので\n画面切り替えは行いません",
                     "画面切り替え時のエラー(3)");
                break;
            case Path::directdraw:
                window_place(view);
                show(view, failed_switch_text("DirectDraw", width, height, m.fullscreen_depth),
                     "画面切り替え時のエラー(4)");
                break;
            case Path::direct3d:
                show(view, failed_switch_text("Direct3D", width, height, m.fullscreen_depth),
                     "画面切り替え時のエラー(Direct3D)");
                break;
        }
        return 1;
    }
    // The old display size and depth are kept so that a refused layout can be undone.
    const int old_w = s.screen->display_width, old_h = s.screen->display_height;
    const int old_depth = m.fullscreen_depth;
    s.screen->display_width = found->width;
    s.screen->display_height = found->height;
    // DirectDraw adopts the found mode's depth, while Direct3D always records 32.
    if (path == Path::directdraw) m.fullscreen_depth = found->bits;
    if (path == Path::direct3d) m.fullscreen_depth = 32;
    compute_offset(s);
    if (!view.platform.set_layout(layout_for(view))) {
        // The display refused the mode: back to the window as it was. The
        // engine never stays marked full screen in a window with no way out.
        s.screen->display_width = old_w;
        s.screen->display_height = old_h;
        m.fullscreen_depth = old_depth;
        m.fullscreen = 0;
        s.centre_x = s.centre_y = 0;
        window_place(view);
        if (path == Path::gdi) show(view, "解像度変更に失敗しました", "画面切り替え時のエラー(2)");
        return 1;
    }
    // The colour depth that scripts see follows the full-screen depth only on the DirectX paths.
    if (path != Path::gdi) s.colour_depth = m.fullscreen_depth;
    return 0;
}

}  // namespace

// Example: modes 640x480x16, 800x600x32 and 640x480x32 are listed in that order, with depth 32 and
// a 640x480 screen. The first is taken, the second is skipped as wider, and the third replaces it.
// A mode smaller than the screen on either axis is never taken, and when none fits the result is
// empty.
std::optional<DisplayMode> find_display_mode(const std::vector<DisplayMode>& modes, int width,
                                             int height, int depth) {
    std::optional<DisplayMode> taken;
    for (const DisplayMode& m : modes) {
        if (m.width < width || m.height < height) continue;
        if (!taken) {
            taken = m;
        } else if (m.width <= taken->width && m.height <= taken->height &&
                   (depth == 0 || m.bits == depth)) {
            taken = m;
        }
    }
    return taken;
}

int centring_offset(int display_size, int screen_size) {
    // Half the room as an unsigned shift; a display smaller than the screen
    // leaves no room rather than a wrapped-around offset.
    if (display_size <= screen_size) return 0;
    // Example: an 800-wide display and a 640-wide screen give 160 >> 1 = 80.
    return int(uint32_t(display_size - screen_size) >> 1);
}

// Example: a 1280x960 client with 8-pixel side and bottom frames and a 31-pixel top frame is
// 1296x999. In a 1920x1040 usable area at 0,0 it lands at 312,20. When it is larger than the
// usable area it is centred on the virtual screen without the max(0, …) guard.
Rect window_rect(const DesktopInfo& d, int client_w, int client_h) {
    Rect r;
    r.w = client_w + d.frame_left + d.frame_right;
    r.h = client_h + d.frame_top + d.frame_bottom;
    if (r.w > d.usable.w || r.h > d.usable.h) {
        r.x = d.virtual_screen.x + (d.virtual_screen.w - r.w) / 2;
        r.y = d.virtual_screen.y + (d.virtual_screen.h - r.h) / 2;
    } else {
        r.x = d.usable.x + std::max(0, (d.usable.w - r.w) / 2);
        r.y = d.usable.y + std::max(0, (d.usable.h - r.h) / 2);
    }
    return r;
}

int mode_request(const ScreenView& view, int mode) {
    ScreenState& s = view.screen;
    if (!s.screen) return 0;
    ModeState& m = s.mode;
    // switch_busy stays raised for the whole request, message boxes included, and is lowered
    // whatever the result.
    m.switch_busy = 1;
    int result = 0;
    // A desktop of 8 bits or fewer refuses window mode; the request then returns 1 and the window
    // is not re-placed.
    if (mode == 0 && m.desktop_depth < 9) {
        show(view, "デスクトップが２５６色なのでウィンドウモード切替は出来ません",
             "モード切替失敗");
        result = 1;
    } else if (mode != m.fullscreen) {
        result = mode_set(view, mode);
    }
    if (result == 0) window_place(view);
    // The setting is saved even after a failure, so it holds the mode actually in force.
    remember_mode(view);
    m.switch_busy = 0;
    return result;
}

int mode_set(const ScreenView& view, int mode) {
    ScreenState& s = view.screen;
    ModeState& m = s.mode;
    // Values other than 0 and 1 change nothing and count as success.
    if (mode != 0 && mode != 1) return 0;
    // The mode is written before the switch; switch_to_fullscreen puts it back to 0 when it fails.
    m.fullscreen = mode;
    if (mode == 1) return switch_to_fullscreen(view);
    s.centre_x = s.centre_y = 0;
    const Path path = display_path(s);
    // Leaving full screen re-initialises the display only on the DirectX paths. A Direct3D failure
    // sets display_blocked, while DirectDraw's result is not looked at.
    if (path == Path::directdraw) {
        window_reinit(view);
    } else if (path == Path::direct3d && !window_reinit(view)) {
        show(
            view,
            "Direct3Dのエラーで終了します\nお手数ですが次回起動時に\n表示にDirect3Dを使う設定を変更"
            "してください",
            "エラー終了");
        s.display_blocked = 1;
    }
    return 0;
}

bool window_reinit(const ScreenView& view) {
    ScreenState& s = view.screen;
    // DirectDraw's colour depth follows the desktop even when there is no screen to lay out.
    if (display_path(s) == Path::directdraw) s.colour_depth = view.platform.desktop().depth;
    if (!s.screen) return true;
    ScreenLayout layout = layout_for(view);
    return view.platform.set_layout(layout);
}

void window_place(const ScreenView& view) {
    ScreenState& s = view.screen;
    if (!s.screen) return;
    // The offset is recomputed from the current display size in full screen and zeroed in a window
    // before the layout is built from it.
    if (s.mode.fullscreen == 1)
        compute_offset(s);
    else
        s.centre_x = s.centre_y = 0;
    const ScreenLayout layout = layout_for(view);
    view.platform.set_layout(layout);
    trace_layout(view, layout);
    // The whole picture again, at its new place.
    mark_screen_dirty(s);
    request_repaint(view);
}

void recentre(const ScreenView& view) {
    ScreenState& s = view.screen;
    if (!s.screen || s.mode.fullscreen != 1) return;
    compute_offset(s);
    // The display settles after a switch before the offset is final.
    view.services.pump_messages();
    view.platform.sleep_until_ms(view.platform.now_ms() + 100);
    // The check is repeated after the pause, as the screen or mode may have changed while messages
    // were pumped.
    if (!s.screen || s.mode.fullscreen != 1) return;
    compute_offset(s);
    view.platform.set_layout(layout_for(view));
}

int screen_recreate(const ScreenView& view, int width, int height, int depth) {
    ScreenState& s = view.screen;
    if (!screen_image_replace(s, width, height)) return 1;
    // The depth argument reaches the scripts' colour depth only without DirectX, and 0 leaves it
    // unchanged.
    if (depth != 0 && !s.use_directx) s.colour_depth = depth;
    // Under Direct3D in full screen the new size needs its own mode search. When that search fails
    // the game drops to window mode but keeps the new image.
    if (display_path(s) == Path::direct3d && s.mode.fullscreen == 1) {
        const std::optional<DisplayMode> found = find_display_mode(
            view.platform.display_modes(), width, height, s.mode.fullscreen_depth == 32 ? 0 : -1);
        if (!found) {
            show(view, failed_switch_text("Direct3D9", width, height, s.mode.fullscreen_depth),
                 "画面切り替え時のエラー(6)");
            s.mode.fullscreen = 0;
            window_place(view);
            remember_mode(view);
            return 1;
        }
        s.mode.fullscreen_depth = 32;
        s.screen->display_width = found->width;
        s.screen->display_height = found->height;
    }
    window_place(view);
    return 0;
}

int screen_init(const ScreenView& view, int width, int height, int depth, int sprite_count) {
    ScreenState& s = view.screen;
    // Any full-screen mode is left first, so a re-created screen starts in window mode.
    if (s.mode.fullscreen == 1) mode_request(view, 0);
    if (s.screen) {
        // Re-created screens stay in window mode until asked again.
        const int failed = screen_recreate(view, width, height, depth);
        recentre(view);
        // Any failure of the re-creation gives -2.
        return failed ? -2 : backend_code(s);
    }
    // When the record cannot be made, the result is -1 and nothing else is set.
    if (!screen_create(s, width, height, depth, sprite_count)) return -1;
    s.mode.desktop_depth = view.platform.desktop().depth;
    s.mode.fullscreen_setting = view.services.fullscreen_setting() ? 1 : 0;
    // The window takes the new screen's size first, so the picture has its
    // place even when the full-screen request below fails.
    if (s.mode.fullscreen_setting == 1) window_place(view);
    // mode starts at -1, so even a window request runs mode_set here. With a desktop of 8 bits or
    // fewer and a window setting, the message is shown and the request fails, but the back-end
    // code is still returned.
    mode_request(view, s.mode.fullscreen_setting);
    recentre(view);
    return backend_code(s);
}

int screen_info(const ScreenView& view, int code) {
    ScreenState& s = view.screen;
    // Without a screen the sizes read as 0 and full is false, so the display codes answer with the
    // desktop.
    const int w = s.screen ? s.screen->image.width : 0;
    const int h = s.screen ? s.screen->image.height : 0;
    const bool full = s.mode.fullscreen == 1 && s.screen;
    switch (code) {
        case -2:
        case -3:
        case -4:
        case -5: {
            // In full screen the display is the chosen mode, as after a real switch.
            if (full) return code % 2 == 0 ? s.screen->display_width : s.screen->display_height;
            const DesktopInfo d = view.platform.desktop();
            if (code == -2) return d.width;
            if (code == -3) return d.height;
            return code == -4 ? d.virtual_screen.w : d.virtual_screen.h;
        }
        case -6:
            return w;
        case -7:
            return h;
        case -8:
            return s.colour_depth;
        // -9 and -10 give the display size in full screen and the picture size in a window.
        case -9:
            return full ? s.screen->display_width : w;
        case -10:
            return full ? s.screen->display_height : h;
        case 0:
            // Code 0 asks for window mode and returns 1 only when full screen survived the
            // request.
            if (s.mode.fullscreen == 1) mode_request(view, 0);
            return s.mode.fullscreen == 1 ? 1 : 0;
        case 1:
            if (s.mode.fullscreen != 1) {
                // Maximising the window is the player's way into full screen.
                mode_request(view, 1);
                recentre(view);
            }
            return s.mode.fullscreen == 1 ? 1 : 0;
        // Any other code only reports the mode: 1 in full screen, otherwise 0, including the -1
        // before the first switch.
        default:
            return s.mode.fullscreen == 1 ? 1 : 0;
    }
}

}  // namespace tarv
