// The sprite table and its draw list: dirty marking of sprite areas, the
// screen position of a sprite (group offsets), list insertion in priority
// order, and the whole-screen dirty request.
#pragma once

#include "screen/screen_state.h"

namespace tarv {

struct Engine;
struct Frame;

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

void draw_list_remove(ScreenState& s, int number);
// Inserts before the first sprite of greater priority, or at the tail.
void draw_list_insert(ScreenState& s, int number, int priority);

// Opacity of a sprite: its own alpha when attr bit 3 is set, else 255,
// scaled by the alpha of group 0 and of its own group.
int sprite_opacity(const ScreenState& s, const Sprite& sp);

// The frame a sprite shows, or null.
Frame* sprite_frame(Engine& engine, const Sprite& sp);

// Gives a sprite its values of table creation.
void sprite_reset_fields(Sprite& sp);

}  // namespace tarv
