/*
 * Keeps the dirty rectangle, the draw list, and the group offset and opacity sums that the
 * compositor reads. The dirty rectangle is four bounds in ScreenState that only grow through
 * extend_dirty until reset_dirty empties it, and dirty_empty tells when nothing is to be drawn.
 * The draw list is a doubly linked list threaded through the sprite table by sprite number, headed
 * by sprite_list_head, and ordered by rising priority.
 */
#include "screen/sprites.h"

#include <algorithm>
#include <cmath>

#include "common/sjis.h"
#include "gfx/frame_store.h"
#include "screen/screen_services.h"

namespace tarv {

void extend_dirty(ScreenState& s, int x, int y) {
    s.dirty_left = std::min(s.dirty_left, x);
    s.dirty_right = std::max(s.dirty_right, x);
    s.dirty_top = std::min(s.dirty_top, y);
    s.dirty_bottom = std::max(s.dirty_bottom, y);
}

void mark_screen_dirty(ScreenState& s) {
    if (!s.screen) return;
    // The far corner is the image size itself, one past the last pixel, as with sprite edges.
    extend_dirty(s, 0, 0);
    extend_dirty(s, s.screen->image.width, s.screen->image.height);
}

void reset_dirty(ScreenState& s) {
    // 1000 and -1 make an empty box, which the first point then sets to itself.
    s.dirty_left = s.dirty_top = 1000;
    s.dirty_right = s.dirty_bottom = -1;
}

bool dirty_empty(const ScreenState& s) {
    return s.dirty_left > s.dirty_right || s.dirty_top > s.dirty_bottom;
}

void sprite_screen_position(const ScreenState& s, const Sprite& sp, int& X, int& Y) {
    int g = sp.group();
    // Group 0's offset moves every sprite; a sprite in another group also gets its own group's
    // offset.
    X = sp.x + s.group_offset_x[0];
    Y = sp.y + s.group_offset_y[0];
    if (g != 0) {
        X += s.group_offset_x[size_t(g)];
        Y += s.group_offset_y[size_t(g)];
    }
}

void mark_sprite_dirty(ScreenState& s, const Sprite& sp, bool rotated) {
    // A negative priority marks a sprite that is not drawn, so it dirties nothing.
    if (sp.priority < 0) return;
    int X, Y;
    sprite_screen_position(s, sp, X, Y);
    if (!rotated || sp.angle == 0.0f) {
        extend_dirty(s, X, Y);
        extend_dirty(s, X + sp.w, Y + sp.h);
        return;
    }
    // A rotated sprite dirties the box around its four corners turned about its centre, each
    // widened by 2 pixels. Example: a 100x50 sprite at pi/2 has hw 50 and hh 25, ca and cb
    // truncate to 0, sa is 50 and sb 25. Its corners therefore lie 25 left or right of the centre
    // and 50 above or below it.
    int hw = sp.w / 2, hh = sp.h / 2;
    int cx = X + hw, cy = Y + hh;
    double c = std::cos(double(sp.angle)), sn = std::sin(double(sp.angle));
    int ca = int(std::trunc(c * hw)), cb = int(std::trunc(c * hh));
    int sa = int(std::trunc(sn * hw)), sb = int(std::trunc(sn * hh));
    const int corners[4][2] = {{cx - ca + sb, cy - sa - cb},
                               {cx + ca + sb, cy + sa - cb},
                               {cx - ca - sb, cy - sa + cb},
                               {cx + ca - sb, cy + sa + cb}};
    for (const auto& p : corners) {
        extend_dirty(s, p[0] - 2, p[1] - 2);
        extend_dirty(s, p[0] + 2, p[1] + 2);
    }
}

void draw_list_remove(ScreenState& s, int number) {
    auto& sprites = s.screen->sprites;
    Sprite& sp = sprites[size_t(number)];
    // A sprite with no links may still be the head of a one-sprite list, so the head is checked
    // too.
    bool linked = sp.prev >= 0 || sp.next >= 0 || s.sprite_list_head == number;
    if (!linked) return;
    if (sp.prev >= 0) sprites[size_t(sp.prev)].next = sp.next;
    if (sp.next >= 0) sprites[size_t(sp.next)].prev = sp.prev;
    if (s.sprite_list_head == number) s.sprite_list_head = sp.next;
    sp.prev = sp.next = -1;
}

// The new sprite goes before the first sprite of higher priority, so among equal priorities it
// comes last. Its links are overwritten, so it must not already be in the list.
void draw_list_insert(ScreenState& s, int number, int priority) {
    auto& sprites = s.screen->sprites;
    Sprite& sp = sprites[size_t(number)];
    int before = -1, last = -1;
    // A damaged list ends the walk; the sprite then goes after the last one seen.
    walk_draw_list(s, [&](int i, const Sprite& other) {
        if (other.priority > priority) {
            before = i;
            return false;
        }
        last = i;
        return true;
    });
    if (before >= 0) {
        sp.next = before;
        sp.prev = sprites[size_t(before)].prev;
        if (sp.prev >= 0)
            sprites[size_t(sp.prev)].next = number;
        else
            s.sprite_list_head = number;
        sprites[size_t(before)].prev = number;
    } else {
        sp.prev = last;
        sp.next = -1;
        if (last >= 0)
            sprites[size_t(last)].next = number;
        else
            s.sprite_list_head = number;
    }
}

int sprite_opacity(const ScreenState& s, const Sprite& sp) {
    // attr bit 3 turns on the sprite's own opacity, taken from bits 8 to 15. Example: own 128 with
    // group 0 at 255 gives 128, and its group at 128 then gives 128*128/255 = 64.
    int a = (sp.attr & 8) ? (sp.attr >> 8) & 0xFF : 255;
    a = s.group_alpha[0] * a / 255;
    int g = sp.group();
    if (g != 0) a = s.group_alpha[size_t(g)] * a / 255;
    return a;
}

void report_draw_list_loop(ScreenServices& services) {
    // A loop is reported through the window title, not a message box.
    services.set_title(sjis("スプライトリンクがループしています"));
}

Frame* sprite_frame(const FrameStore& frames, const Sprite& sp) {
    if (sp.frame_ref < 0) return nullptr;
    return frames.at(sp.frame_ref);
}

// Every field goes back to its default, links included; neighbours in the draw list are not
// updated here.
void sprite_reset_fields(Sprite& sp) {
    sp = Sprite{};
}

}  // namespace tarv
