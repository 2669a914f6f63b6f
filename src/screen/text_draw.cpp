#include "screen/text_draw.h"

#include <algorithm>
#include <cstdlib>

#include "common/sjis.h"
#include "common/text_encoding.h"
#include "gfx/frame_ops.h"
#include "gfx/frame_store.h"
#include "screen/font_library.h"
#include "screen/screen_services.h"
#include "screen/screen_view.h"
#include "screen/text_glyphs.h"
#include "screen/text_raster.h"
#include "screen/text_state.h"

namespace tarv {
namespace {

constexpr uint16_t kMiddleDot = 0x8145;  // always drawn in the second face
constexpr uint32_t kMiddleDotUnicode = 0x30FB;

// One character of the text: its Unicode value, whether it takes a full
// cell (a double-byte character) and how many bytes it had.
struct TextChar {
    uint32_t ch = 0;
    bool wide = false;
    bool middle_dot = false;
    bool drawn = true;  // false for a byte that starts no UTF-8 character
};

// Reads the character at s[i] and moves i past it; s ends at its first zero.
TextChar next_char(FontLibrary& fonts, TextEncoding encoding, std::string_view s, size_t& i) {
    TextChar c;
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    if (encoding == TextEncoding::utf8) {
        size_t length = 1;
        c.ch = decode_utf8(s, i, length);
        c.drawn = !(c.ch == 0xFFFD && length == 1);
        c.wide = is_wide_character(c.ch);
        c.middle_dot = c.ch == kMiddleDotUnicode;
        i += length;
        return c;
    }
    uint16_t code = b[i];
    if (is_sjis_lead(b[i])) {
        // A lead byte at the very end takes the terminating zero as its
        // second byte; the string ends there.
        code = uint16_t(code << 8 | (i + 1 < s.size() ? b[i + 1] : 0));
        i = i + 1 < s.size() ? i + 2 : s.size();
        c.wide = true;
    } else {
        ++i;
    }
    c.ch = fonts.unicode_of(code);
    c.middle_dot = code == kMiddleDot;
    return c;
}

// Sizes far beyond any screen are cut down before they are multiplied, so
// that the arithmetic cannot overflow; the font library refuses them anyway.
int32_t tame(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, -(1 << 24), 1 << 24));
}

uint32_t opaque_if_zero(uint32_t c) {
    return (c >> 24) == 0 ? c | 0xFF000000u : c;
}

// The decorated renderer's size correction: the font is made again so that
// its ascent, not its cell, gets the requested height.
FontRequest corrected(FontLibrary& fonts, FontRequest r, int32_t setting) {
    CellMetrics m;
    if (!fonts.metrics(r, m) || m.ascent <= 0) return r;
    const int64_t h = r.height, w = r.width;
    const int64_t new_h = h * h / m.ascent;
    int64_t new_w;
    if (setting == 1) {
        new_w = new_h * w / m.ascent;
    } else {
        if (m.max_char_width / 2 == 0) return r;
        new_w = w * w / (m.max_char_width / 2);
    }
    r.height = tame(new_h);
    r.width = tame(new_w);
    return r;
}

}  // namespace

PrintStyle print_style(int32_t selector) {
    switch (selector) {
        case 0x00FF00:
            return {kRendererPlain, -1, 0};
        case 0xFF0000:
            return {kRendererAntialiased, -1, 0};
        case 0x0000FF:
            return {kRendererAntialiased, -1, -1};
        default:
            return {kOutlinePattern, selector, 0};
    }
}

int64_t text_advance(TextEncoding encoding, std::string_view text, int32_t pitch, int32_t size) {
    text = text.substr(0, text.find('\0'));
    int64_t total = 0;
    for (size_t i = 0; i < text.size();) {
        bool wide = false;
        if (encoding == TextEncoding::utf8) {
            size_t length = 1;
            const uint32_t ch = decode_utf8(text, i, length);
            i += length;
            if (ch == 0xFFFD && length == 1) continue;
            wide = is_wide_character(ch);
        } else {
            wide = is_sjis_lead(static_cast<unsigned char>(text[i]));
            i += wide ? 2 : 1;
        }
        total += size < 0 ? -int64_t(size) : wide ? pitch : pitch / 2;
    }
    return total;
}

TextTools text_tools(const ScreenView& view) {
    return TextTools{font_library(view.text, view.platform), view.text,
                     view.services.current_font(), view.frames.tables};
}

void draw_text(const TextTools& tools, Frame& frame, int32_t x, int32_t y, uint32_t colour,
               uint32_t p4, int32_t background, int32_t pitch, int32_t size, int32_t renderer,
               std::string_view text, TouchReport* report) {
    if (x < 0 || y < 0) return;
    colour = opaque_if_zero(colour);
    p4 = opaque_if_zero(p4);
    FontLibrary& fonts = tools.fonts;
    TextState& ts = tools.state;
    if (!ts.glyphs) ts.glyphs = std::make_unique<GlyphCache>();
    static const std::string kSecondFace = sjis("ＭＳ ゴシック");

    const bool vertical = size < 0;
    const int64_t abs_size = std::abs(int64_t(size));
    const int32_t half = pitch / 2;
    const int scale = renderer == kRendererPlain ? 1 : 8;
    // The vertical font exchanges the roles: its cell is as high as the
    // column is wide and its characters are half as wide as they advance.
    FontRequest base;
    base.height = tame(vertical ? 2 * int64_t(half) * scale : int64_t(size) * scale);
    base.width = tame(vertical ? abs_size / 2 * scale : int64_t(half) * scale);

    FontRequest main = base, second = base;
    main.face = -1;
    if (!ts.font_override.empty()) main.face = fonts.player_face(ts.font_override);
    if (main.face < 0) main.face = fonts.resolve(tools.face);
    second.face = fonts.resolve(kSecondFace);
    std::array<int32_t, 4> passes{};
    uint32_t pattern = 0;
    if (renderer != kRendererPlain && renderer != kRendererAntialiased) {
        pattern = pattern_word(uint32_t(renderer));
        for (int i = 0; i < 4; ++i) passes[size_t(i)] = std::max(0, ts.options[size_t(i)]);
        if (ts.options[4] >= 1) {
            main = corrected(fonts, main, ts.options[4]);
            second = corrected(fonts, second, ts.options[4]);
        }
    }

    const DrawTables& tables = tools.tables;
    // The box around every cell drawn, reported once at the end.
    TouchedRect box;
    int64_t cx = x, cy = y;
    text = text.substr(0, text.find('\0'));
    for (size_t i = 0; i < text.size();) {
        const TextChar c = next_char(fonts, ts.encoding, text, i);
        if (!c.drawn) continue;
        const int64_t advance = c.wide ? pitch : half;
        const uint32_t code = c.ch;
        if (std::abs(cx) > INT32_MAX / 2 || cy > INT32_MAX / 2) break;  // far past any frame
        const FontRequest& request = c.middle_dot ? second : main;
        const GlyphTurn turn = vertical && c.wide ? GlyphTurn::column : GlyphTurn::none;
        const int px = int(cx), py = int(cy);
        if (renderer == kRendererPlain) {
            render_plain(frame, px, py, cached_glyph(*ts.glyphs, fonts, request, code, turn),
                         colour);
        } else if (renderer == kRendererAntialiased) {
            render_antialiased(
                frame, px, py,
                cached_canvas(*ts.glyphs, fonts, request, code, turn, passes, tables), colour,
                background, tables);
        } else {
            render_decorated(frame, px, py,
                             cached_canvas(*ts.glyphs, fonts, request, code, turn, passes, tables),
                             pattern, colour, p4, background, tables);
        }
        box.extend(px, py);
        box.extend(tame(cx + pitch + 4), tame(cy + abs_size + 4));
        if (vertical)
            cy += abs_size;
        else
            cx += advance;
    }
    if (report != nullptr && !box.empty()) {
        report->add(box.x0, box.y0);
        report->add(box.x1, box.y1);
    }
}

}  // namespace tarv
