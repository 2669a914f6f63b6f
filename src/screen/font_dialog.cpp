/*
 * Runs a modal font picker drawn over a copy of the screen image. run_font_dialog copies the image
 * into a 32-bit canvas and builds a Dialog, which lays out its boxes from the image size and
 * preselects the current font. It then loops: after any batch of events it repaints and presents
 * the canvas, and it hands each event to Dialog::handle until one gives an answer. Dialog keeps
 * the selected index and the first visible row. Drawing briefly swaps the services' current font,
 * so the font only changes when OK is chosen.
 */
#include "screen/font_dialog.h"

#include <algorithm>
#include <cstring>

#include "common/sjis.h"
#include "gfx/frame_ops.h"
#include "platform/platform.h"
#include "screen/font_select.h"
#include "screen/present.h"
#include "screen/screen_services.h"
#include "screen/screen_state.h"
#include "screen/screen_view.h"
#include "screen/text_draw.h"
#include "screen/text_state.h"
#include "screen/update.h"

namespace tarv {
namespace {

constexpr int kVkReturn = 0x0D, kVkEscape = 0x1B, kVkPrior = 0x21, kVkNext = 0x22, kVkUp = 0x26,
              kVkDown = 0x28;
// Twelve 20-pixel rows make a 240-pixel list. The extra 110 in the panel height covers margins,
// the 40-pixel sample box and the 26-pixel buttons.
constexpr int kRowHeight = 20, kVisibleRows = 12;
constexpr uint32_t kPanel = 0xFFE0E0E0u, kListBack = 0xFFFFFFFFu, kSelected = 0xFF3060C0u,
                   kInk = 0xFF000000u, kInkSelected = 0xFFFFFFFFu, kButton = 0xFFC8C8C8u;

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    // Half-open: the right and bottom edges lie outside.
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

void fill(Frame& f, const Box& b, uint32_t colour) {
    fill_box(f, b.x, b.y, b.w, b.h, colour);
}

struct Dialog {
    const ScreenView& view;
    std::vector<std::string> faces;
    int selected = 0, first = 0;
    Box panel, list, sample, ok, cancel;

    Dialog(const ScreenView& v, int width, int height)
        : view(v), faces(installed_face_list(v.text, v.platform)) {
        // The panel is at most 420x350, shrinks to a smaller image, and is centred: a 640x480
        // image puts it at (110, 65).
        const int pw = std::min(width, 420), ph = std::min(height, kVisibleRows * kRowHeight + 110);
        panel = {(width - pw) / 2, (height - ph) / 2, pw, ph};
        list = {panel.x + 10, panel.y + 10, pw - 20, kVisibleRows * kRowHeight};
        sample = {panel.x + 10, list.y + list.h + 8, pw - 20, 40};
        ok = {panel.x + pw - 200, sample.y + sample.h + 8, 90, 26};
        cancel = {panel.x + pw - 100, ok.y, 90, 26};
        const std::string& current = v.services.current_font();
        // If the current font is absent, row 0 stays selected; if it is listed twice, the last
        // match wins.
        for (size_t i = 0; i < faces.size(); ++i) {
            if (faces[i] == current) selected = int(i);
        }
        scroll_to_selection();
    }

    // Keeps selected inside rows [first, first + 12): selected 15 with first 0 gives first 4.
    void scroll_to_selection() {
        if (selected < first) first = selected;
        if (selected >= first + kVisibleRows) first = selected - kVisibleRows + 1;
        first = std::max(0, first);
    }
    void move(int delta) {
        // Returns early because with no faces the clamp's upper bound would be -1.
        if (faces.empty()) return;
        selected = std::clamp(selected + delta, 0, int(faces.size()) - 1);
        scroll_to_selection();
    }

    // An event's answer: 1 OK, -1 cancel, 0 the dialog stays open.
    int handle(const PlatformEvent& ev) {
        switch (ev.type) {
            case PlatformEvent::Type::close_request:
                return -1;
            case PlatformEvent::Type::key_down:
                if (ev.vk == kVkReturn) return 1;
                if (ev.vk == kVkEscape) return -1;
                if (ev.vk == kVkUp)
                    move(-1);
                else if (ev.vk == kVkDown)
                    move(1);
                else if (ev.vk == kVkPrior)
                    move(-kVisibleRows);
                else if (ev.vk == kVkNext)
                    move(kVisibleRows);
                return 0;
            case PlatformEvent::Type::wheel:
                // A positive wheel delta moves up, three rows per unit.
                move(-ev.delta * 3);
                return 0;
            case PlatformEvent::Type::mouse_down:
                if (ok.contains(ev.x, ev.y)) return 1;
                if (cancel.contains(ev.x, ev.y)) return -1;
                if (list.contains(ev.x, ev.y)) {
                    // The row comes from the click's height: 50 pixels down with first 3 gives
                    // face 5. Clicks on empty rows below the last face change nothing.
                    const int i = first + (ev.y - list.y) / kRowHeight;
                    if (i < int(faces.size())) selected = i;
                }
                return 0;
            default:
                return 0;
        }
    }

    // Draws `utf8` in the game's encoding with the dialog's own 16-pixel
    // font settings, restoring the current font afterwards.
    void text(Frame& f, int x, int y, uint32_t colour, const std::string& face,
              std::string_view utf8) {
        std::string& current = view.services.current_font();
        const std::string keep = current;
        // The face is passed by making it the current font for this one call. Restoring keep
        // afterwards leaves the player's font untouched.
        current = face;
        draw_text(text_tools(view), f, x, y, colour, 0, -1, 16, 16, kRendererPlain,
                  game_from_utf8(view.text.encoding, utf8));
        current = keep;
    }

    // A button's label (UTF-8) in the player's language, in the middle.
    void button(Frame& f, const Box& b, const std::string& face, std::string_view utf8) {
        const std::string label = view.services.player_words(utf8);
        fill(f, b, kButton);
        // The label is measured at the same 16x16 size it is drawn at, so (b.w - width) / 2
        // centres it. The y offset of 5 centres the 16-pixel line in the 26-pixel button.
        const int width = int(
            text_advance(view.text.encoding, game_from_utf8(view.text.encoding, label), 16, 16));
        text(f, b.x + (b.w - width) / 2, b.y + 5, kInk, face, label);
    }

    void paint(Frame& f) {
        // Names are listed in this fixed face so each stays readable. Only the sample line uses
        // the selected face.
        static const std::string kGothic = sjis("ＭＳ ゴシック");
        constexpr std::string_view kSample = "あいうえお 亜唖娃阿 アイウ AaBbCc 123";
        fill(f, panel, kPanel);
        fill(f, list, kListBack);
        for (int r = 0; r < kVisibleRows && first + r < int(faces.size()); ++r) {
            const int i = first + r;
            const Box row{list.x, list.y + r * kRowHeight, list.w, kRowHeight};
            if (i == selected) fill(f, row, kSelected);
            text(f, row.x + 4, row.y + 2, i == selected ? kInkSelected : kInk, kGothic,
                 utf8_from_sjis(faces[size_t(i)]));
        }
        fill(f, sample, kListBack);
        if (!faces.empty())
            text(f, sample.x + 4, sample.y + 12, kInk, faces[size_t(selected)], kSample);
        button(f, ok, kGothic, "OK");
        button(f, cancel, kGothic, "キャンセル");
    }
};

}  // namespace

bool run_font_dialog(const ScreenView& view) {
    Platform& platform = view.platform;
    Screen* screen = view.screen.screen.get();
    // Returns false without a window or a usable screen image, and leaves the font as it was.
    if (!platform.has_window() || !screen || screen->image.width <= 0 ||
        screen->image.height <= 0 || !screen->image.pixels) {
        return false;
    }
    const Frame& image = screen->image;
    // Painting goes into this copy, so the screen image itself is never drawn on.
    auto canvas = create_frame(image.width, image.height, 32, 0);
    if (!canvas) return false;
    std::memcpy(canvas->pixels, image.pixels, image.stride() * size_t(image.height));
    Dialog dialog(view, image.width, image.height);
    // Exits before the cursor is shown, so nothing has to be restored.
    if (dialog.faces.empty()) return false;

    platform.show_cursor(true);
    std::vector<uint32_t> buffer;
    int answer = 0;  // 1 OK, -1 cancel
    bool repaint = true;
    while (answer == 0) {
        if (repaint) {
            dialog.paint(*canvas);
            present_frame(platform, *canvas, buffer);
            repaint = false;
        }
        PlatformEvent ev;
        bool any = false;
        // Drains pending events but stops at the first answer. Any event, even an ignored key,
        // triggers one repaint.
        while (answer == 0 && platform.poll_event(ev)) {
            any = true;
            answer = dialog.handle(ev);
            repaint = true;
        }
        // With no events, waits about 15 ms instead of spinning.
        if (!any) platform.sleep_until_ms(platform.now_ms() + 15);
    }
    if (answer == 1) view.services.current_font() = dialog.faces[size_t(dialog.selected)];
    // Puts the cursor back to the game's own visibility. The repaint request then lets the game
    // picture replace the dialog.
    platform.show_cursor(view.services.cursor_visible());
    request_repaint(view);
    return answer == 1;
}

}  // namespace tarv
