/*
 * Shows the start-up settings dialog in one of four ways. A virtual-clock run only traces a
 * "start" answer, and a platform with its own controls shows it through settings_on_platform.
 * Otherwise the dialog is drawn into a 640 × 480 frame while platform events are polled, and a
 * yes/no/cancel message box stands in when no window or frame can be had. SettingsDialogModel
 * keeps the choice and the MMX switch, derives the enabled choices from the DirectX version and
 * turns events into open, start or quit. The drawn and platform forms write back through apply,
 * and only on start.
 */
#include "runtime/settings_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/sjis.h"
#include "gfx/frame_ops.h"
#include "runtime/engine.h"
#include "runtime/engine_words.h"
#include "runtime/input.h"
#include "runtime/settings.h"
#include "runtime/settings_form.h"
#include "screen/present.h"
#include "screen/screen_services.h"
#include "screen/text_draw.h"

namespace tarv {

namespace {

// The Direct3D choice needs DirectX 9.0c from revision 903 on.
bool direct3d_available(const Settings& s) {
    // Version 0x40009 passes from revision 903 on, so 902 fails. Any higher version passes at any
    // revision, and any lower one fails.
    if (s.dx_version < 0x40009) return false;
    return !(s.dx_version == 0x40009 && s.dx_revision < 903);
}

constexpr uint32_t kBackground = 0xFFF4F0E8u, kHatch = 0xFFE7A76Bu, kPanel = 0xFFFFFFFFu,
                   kInk = 0xFF000000u, kGrey = 0xFF909090u, kButton = 0xFFD8D8D8u,
                   kFocus = 0xFF3060C0u;

using Area = SettingsDialogModel::Area;

void fill(Frame& f, const Area& a, uint32_t colour) {
    fill_box(f, a.x, a.y, a.w, a.h, colour);
}

// Four one-pixel strips along the edges; a 12 × 12 box gets its right and bottom strips at x + 11
// and y + 11.
void outline(Frame& f, const Area& a, uint32_t colour) {
    fill(f, {a.x, a.y, a.w, 1}, colour);
    fill(f, {a.x, a.y + a.h - 1, a.w, 1}, colour);
    fill(f, {a.x, a.y, 1, a.h}, colour);
    fill(f, {a.x + a.w - 1, a.y, 1, a.h}, colour);
}

// Text in the dialog's own 16-pixel Gothic face; the current font is kept.
void text(const ScreenView& view, Frame& f, int x, int y, uint32_t colour, std::string_view utf8) {
    // current_font is a reference to the settings' default font, so this assignment switches the
    // face for this draw. Restoring the copy afterwards leaves the game's face as it was.
    std::string& current = view.services.current_font();
    const std::string keep = current;
    current = sjis("ＭＳ ゴシック");
    draw_text(text_tools(view), f, x, y, colour, 0, -1, 16, 16, kRendererPlain,
              game_from_utf8(view.text.encoding, utf8));
    current = keep;
}

// A button with its label in the middle.
void button(const ScreenView& view, Frame& f, const Area& a, uint32_t edge, std::string_view utf8) {
    fill(f, a, kButton);
    outline(f, a, edge);
    // Centred by the measured advance: a 64-pixel label in a 150-pixel button starts 43 pixels in.
    // y + 9 leaves 9 pixels above and below 16-pixel text in a 34-pixel button.
    const int width = int(text_advance(view.text.encoding, game_from_utf8(view.text.encoding, utf8), 16, 16));
    text(view, f, a.x + (a.w - width) / 2, a.y + 9, kInk, utf8);
}

}  // namespace

SettingsDialogWords settings_dialog_words(const ShellState& shell, int width, int height) {
    const auto words = [&](std::string_view utf8) { return player_words(shell.english, utf8); };
    SettingsDialogWords w;
    w.title = words("ゲーム設定");
    char line[128];
    // The format comes from player_words, so its English form must keep the three %d in this
    // order. The line is cut at 127 bytes.
    std::snprintf(line, sizeof line, words("%dx%dドット  %dビットカラー").c_str(), width, height,
                  shell.desktop_depth);
    w.screen_line = line;
    const Settings& s = shell.settings;
    // The low 16 bits give the major number, so 0x40009 prints as 9, followed by both values in
    // eight-wide hex.
    std::snprintf(line, sizeof line, "DirectX %d(%8x:%8x)", int(s.dx_version & 0xFFFF),
                  s.dx_version, s.dx_revision);
    w.directx_line = line;
    w.choices[0] = words("Direct3Dを使用する(推奨)");
    w.choices[1] = words("DirectDrawを使用する");
    w.choices[2] = words("DirectXを使用しない");
    w.mmx = words("MMXを使用する");
    w.start = words("ゲーム開始");
    w.quit = words("終了する");
    return w;
}

void paint_settings_dialog(const ScreenView& view, const ShellState& shell,
                           const SettingsDialogModel& m, Frame& f) {
    fill(f, {0, 0, f.width, f.height}, kBackground);
    for (int y = 0; y < f.height; y += 8) fill(f, {0, y, f.width, 1}, kHatch);  // horizontal hatch
    fill(f, m.panel, kPanel);
    outline(f, m.panel, kGrey);
    const SettingsDialogWords w = settings_dialog_words(shell, f.width, f.height);
    text(view, f, m.panel.x + 20, m.panel.y + 16, kInk, w.title);
    text(view, f, m.panel.x + 20, m.panel.y + 56, kInk, w.screen_line);
    text(view, f, m.panel.x + 20, m.panel.y + 80, kInk, w.directx_line);
    for (int i = 0; i < 3; ++i) {
        const Area& r = m.rows[i];
        const uint32_t ink = m.enabled(i) ? kInk : kGrey;
        const Area mark{r.x + 4, r.y + 7, 12, 12};
        outline(f, mark, ink);
        if (m.choice == i) fill(f, {mark.x + 3, mark.y + 3, 6, 6}, m.enabled(i) ? kFocus : kGrey);
        text(view, f, r.x + 24, r.y + 5, ink, w.choices[i]);
    }
    const Area box{m.mmx_box.x + 4, m.mmx_box.y + 7, 12, 12};
    outline(f, box, kInk);
    if (m.mmx) fill(f, {box.x + 3, box.y + 3, 6, 6}, kInk);
    text(view, f, m.mmx_box.x + 24, m.mmx_box.y + 5, kInk, w.mmx);

    button(view, f, m.start_button, kFocus, w.start);
    button(view, f, m.quit_button, kGrey, w.quit);
}

namespace {

// The dialog as three-way message box, where nothing can be drawn.
bool settings_box(Engine& engine) {
    Settings& s = engine.shell.settings;
    const BoxAnswer answer =
        show_box(engine, BoxIcon::question, BoxButtons::yes_no_cancel, sjis("ゲーム設定"),
                 sjis("はい: ゲーム開始 (Direct3Dを使用する(推奨))\n"
                      "いいえ: ゲーム開始 (DirectXを使用しない)\n"
                      "キャンセル: 終了する"));
    // Yes takes Direct3D only when DirectX is usable and the version allows it; otherwise the
    // settings stay and the game still starts. Any answer but cancel starts, and the MMX switch is
    // never touched here.
    if (answer == BoxAnswer::yes && s.dx_mode >= 0 && direct3d_available(s)) {
        s.dx_mode = 1;
        s.d3d_flag = 1;
    } else if (answer == BoxAnswer::no && s.dx_mode >= 0) {
        s.dx_mode = 0;
    }
    return answer != BoxAnswer::cancel;
}

}  // namespace

SettingsDialogModel::SettingsDialogModel(Settings& s, int simd_flag) {
    // A version of 0x40006 is not recent: dx_mode becomes -1 and every choice is disabled. 0x40008
    // is recent but fails the revision check, so d3d_flag is cleared and the dialog opens on
    // DirectDraw when dx_mode is 1. The constructor changes the settings even if the dialog is
    // never answered.
    const bool recent = s.dx_version == 0 || s.dx_version >= 0x40007;
    if (!recent) s.dx_mode = -1;
    // A version of 0 (no version known) counts as recent, as the check does.
    direct3d_usable = recent && (s.dx_version == 0 || direct3d_available(s));
    if (recent && !direct3d_usable) s.d3d_flag = 0;
    directx_usable = s.dx_mode != -1;
    choice = s.dx_mode == 0 ? no_directx : (s.d3d_flag ? direct3d : directdraw);
    mmx = simd_flag != 0;
}

bool SettingsDialogModel::enabled(int c) const {
    // An unusable DirectX disables all three choices, the one without DirectX included.
    if (!directx_usable) return false;
    return c != direct3d || direct3d_usable;
}

SettingsDialogModel::Result SettingsDialogModel::handle(const PlatformEvent& e) {
    using T = PlatformEvent::Type;
    switch (e.type) {
        case T::close_request:
            return quit;
        case T::key_down:
            if (e.vk == vk::enter) return start;
            if (e.vk == vk::escape) return quit;
            if (e.vk == vk::space) mmx = !mmx;
            // Up and down move to the nearest enabled choice in that direction, without wrapping.
            // From DirectDraw with Direct3D disabled, up finds nothing and the choice stays.
            if (e.vk == vk::up || e.vk == vk::down) {
                const int step = e.vk == vk::up ? -1 : 1;
                for (int c = choice + step; c >= 0 && c < 3; c += step) {
                    if (enabled(c)) {
                        choice = c;
                        break;
                    }
                }
            }
            return open;
        case T::mouse_down:
            if (e.button != MouseButton::left) return open;
            // The buttons are tested before the switch and the rows, and they end the dialog at
            // once.
            if (start_button.contains(e.x, e.y)) return start;
            if (quit_button.contains(e.x, e.y)) return quit;
            if (mmx_box.contains(e.x, e.y)) mmx = !mmx;
            for (int c = 0; c < 3; ++c) {
                if (rows[c].contains(e.x, e.y) && enabled(c)) choice = c;
            }
            return open;
        default:
            return open;
    }
}

void SettingsDialogModel::apply(Settings& s, int32_t& simd_flag) const {
    // Without usable DirectX, dx_mode stays -1 and d3d_flag is untouched; only the switch is
    // applied.
    if (directx_usable) {
        s.dx_mode = choice == no_directx ? 0 : 1;
        // Choosing DirectDraw also clears the Direct3D flag, so that the
        // choice holds.
        s.d3d_flag = choice == direct3d ? 1 : 0;
    }
    simd_flag = mmx ? 1 : 0;
}

bool settings_dialog(Engine& engine) {
    Settings& s = engine.shell.settings;
    SettingsDialogModel model(s, engine.shell.cpu.simd_flag);
    Platform& p = engine.platform;
    // No dialog on a virtual clock: the settings stay as the model's constructor left them.
    if (p.virtual_clock()) {
        engine.trace.event("dialog",
                           "\"name\":" + json_quote("ゲーム設定") + ",\"answer\":\"start\"");
        return true;
    }

    // A platform with controls of its own shows the dialog itself.
    const SettingsAnswer own = settings_on_platform(engine, model);
    if (own != SettingsAnswer::not_handled) {
        if (own == SettingsAnswer::quit) return false;
        model.apply(s, engine.shell.cpu.simd_flag);
        return true;
    }

    // The dialog comes before the game's window; it opens the window early
    // and leaves it for the game.
    const std::string title = player_words(engine.shell.english, "ゲーム設定");
    if (!p.has_window()) {
        WindowSpec window;
        window.title_utf8 = title;
        window.scale = engine.shell.options.scale;
        // A window that cannot be made, like a frame that cannot be made below, falls back to the
        // message box.
        if (!p.create_window(window)) return settings_box(engine);
    }
    auto canvas = create_frame(640, 480, 32, 0);
    if (!canvas) return settings_box(engine);
    p.set_title(title);
    p.show_cursor(true);

    std::vector<uint32_t> buffer;
    SettingsDialogModel::Result result = SettingsDialogModel::open;
    bool repaint = true;
    while (result == SettingsDialogModel::open) {
        if (repaint) {
            paint_settings_dialog(engine.screen_view, engine.shell, model, *canvas);
            present_frame(engine.platform, *canvas, buffer);
            repaint = false;
        }
        PlatformEvent event;
        bool any = false;
        // Draining stops as soon as an event ends the dialog, leaving later events queued. The
        // picture is redrawn only after events, and an idle pass sleeps 15 ms.
        while (result == SettingsDialogModel::open && p.poll_event(event)) {
            any = true;
            result = model.handle(event);
            repaint = true;
        }
        if (!any) p.sleep_until_ms(p.now_ms() + 15);
    }
    if (result == SettingsDialogModel::quit) return false;
    model.apply(s, engine.shell.cpu.simd_flag);
    return true;
}

}  // namespace tarv
