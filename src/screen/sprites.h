// The sprite table and its draw list: dirty marking of sprite areas, the
// screen position of a sprite (group offsets), the bounded walk of the draw
// list, list insertion in priority order, and the whole-screen dirty
// request.
#pragma once

#include "screen/screen_state.h"

namespace tarv {

class ScreenServices;
struct Frame;
struct FrameStore;

void extend_dirty(ScreenState& s, int x, int y);
void mark_screen_dirty(ScreenState& s);
void reset_dirty(ScreenState& s);
bool dirty_empty(const ScreenState& s);

// Screen position: position plus the offset of group 0 and, for another
// group, that group's offset.
void sprite_screen_position(const ScreenState& s, const Sprite& sp, int& X, int& Y);

// Marks the sprite's area dirty when it is visible (priority 0 or more):
// the two corners of the unrotated rectangle, or with `rotated` and a
// non-zero angle the four rotated corners, each widened by 2 pixels.
void mark_sprite_dirty(ScreenState& s, const Sprite& sp, bool rotated = false);

// How a walk of the draw list ended.
enum class WalkEnd {
    end,      // every linked sprite was visited
    stopped,  // the visitor asked to stop
    loop,     // the links lead back on themselves
};

// Visits the draw list from its head in drawing order: visit(number, sprite)
// returns false to stop. A sprite linked to itself ends the walk after its
// visit, and the walk never visits more entries than the table holds plus
// one, so a damaged list cannot hang the caller; both end as `loop` (the
// callers that draw then report it with report_draw_list_loop).
template <class Visit>
WalkEnd walk_draw_list(const ScreenState& s, Visit&& visit) {
    const std::vector<Sprite>& sprites = s.screen->sprites;
    size_t steps = 0;
    for (int i = s.sprite_list_head; i >= 0;) {
        const Sprite& sp = sprites[size_t(i)];
        if (!visit(i, sp)) return WalkEnd::stopped;
        if (sp.next == i || ++steps > sprites.size()) return WalkEnd::loop;
        i = sp.next;
    }
    return WalkEnd::end;
}

void draw_list_remove(ScreenState& s, int number);
// Inserts before the first sprite of greater priority, or at the tail.
void draw_list_insert(ScreenState& s, int number, int priority);

// Opacity of a sprite: its own alpha when attr bit 3 is set, else 255,
// scaled by the alpha of group 0 and of its own group.
int sprite_opacity(const ScreenState& s, const Sprite& sp);

// A draw list that loops, told the player: "スプライトリンクがループしています"
// in the window title.
void report_draw_list_loop(ScreenServices& services);

// The frame a sprite shows, or null.
Frame* sprite_frame(const FrameStore& frames, const Sprite& sp);

// Gives a sprite its values of table creation.
void sprite_reset_fields(Sprite& sp);

}  // namespace tarv
