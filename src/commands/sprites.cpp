// The sprite command group (768-1023): creating the screen, placing,
// moving, grouping and hit-testing sprites, screen metrics. The machine pops
// every argument by the command rows before a handler runs.
#include "screen/sprites.h"

#include <cstdio>
#include <string>

#include "commands/command_table.h"
#include "common/sjis.h"
#include "runtime/engine.h"
#include "screen/dirty.h"
#include "screen/screen_create.h"
#include "vm/args.h"
#include "vm/command_args.h"

namespace tarv {
namespace {

// Drawing reaches the screen through the sprites as they stood when it was
// done: before sprites change, what frames received so far is mapped
// through them into the dirty rectangle.
void before_sprite_change(Engine& e) {
    // Most of the sprite-changing commands below (scrinit, spset, spmove, spreset, spmove2 and
    // spgroup) call this first, before they check any handle. The pull therefore also happens when
    // the command then fails or returns early because nothing changed.
    pull_frame_touches(e.screen_view);
}

// Scripts that use sprites before the first scrinit have no table; they get
// a recoverable script error instead of a fault.
bool have_table(Engine& e, ScriptContext& ctx, const char* place) {
    // A null screen pointer means no table exists yet. The error goes through script_error, and
    // every caller returns without touching any sprite state.
    if (e.screen.screen) return true;
    script_error(e.vm, ctx, sjis("スクリーンが作成されていません"), place);
    return false;
}

// The handle check of spset, spmove, spmove2 and spatr.
Sprite* checked_sprite(Engine& e, ScriptContext& ctx, int n, const char* place) {
    // The checks run in order: table present, handle non-negative, handle inside the table, slot
    // in use. Only the first failure is reported, so n = -1 gives just the negative-handle
    // message.
    if (!have_table(e, ctx, place)) return nullptr;
    auto& sprites = e.screen.screen->sprites;
    const char* symptom = nullptr;
    // The negative test comes first, so the size_t conversion in the next test never turns a
    // negative handle into a huge index.
    if (n < 0)
        symptom = "ハンドルが負数です";
    else if (size_t(n) >= sprites.size())
        symptom = "ハンドルが範囲を超えています";
    else if (!sprites[size_t(n)].used)
        symptom = "使用していないスプライト番号です";
    if (symptom) {
        script_error(e.vm, ctx, sjis(symptom), place);
        return nullptr;
    }
    return &sprites[size_t(n)];
}

// Arguments: width, height, depth, count. The integer that screen_init returns is pushed as the
// command's value.
void cmd_scrinit(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    before_sprite_change(e);
    const int width = a.integer(0);
    const int height = a.integer(1);
    const int depth = a.integer(2);
    const int count = a.integer(3);
    push_int(e.vm, ctx, screen_init(e.screen_view, width, height, depth, count));
}

// Arguments: handle, frame, source x, source y, source width, source height.
void cmd_spset(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    before_sprite_change(e);
    const int n = a.integer(0);
    const int f = a.integer(1);
    const int sx = a.integer(2);
    const int sy = a.integer(3);
    const int sw = a.integer(4);
    const int sh = a.integer(5);
    Sprite* sp = checked_sprite(e, ctx, n, "spset");
    if (!sp) return;
    // A negative frame never takes this shortcut. It updates only src_x and src_y, and still marks
    // the sprite dirty.
    if (f >= 0 && sp->frame_ref == f && sp->src_x == sx && sp->src_y == sy && sp->src_w == sw &&
        sp->src_h == sh)
        return;
    sp->src_x = sx;
    sp->src_y = sy;
    // With a negative frame, frame_ref, src_w and src_h keep their previous values.
    if (f >= 0) {
        sp->frame_ref = f;
        Frame* frame = e.frames.at(f);
        // A size of zero or less takes the frame's own size. For example, sw = 0 with a 640-wide
        // frame stores 640. If frames.at gives null, the given value is stored as it is.
        sp->src_w = sw > 0 ? sw : frame ? frame->width : sw;
        sp->src_h = sh > 0 ? sh : frame ? frame->height : sh;
    }
    mark_sprite_dirty(e.screen, *sp);
}

// Arguments: handle, attribute, x, y, width, height, priority, angle (a real).
void cmd_spmove(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    before_sprite_change(e);
    const int n = a.integer(0);
    const int attr = a.integer(1);
    const int x = a.integer(2);
    const int y = a.integer(3);
    int w = a.integer(4);
    int h = a.integer(5);
    const int priority = a.integer(6);
    const float angle = a.real(7);
    Sprite* sp = checked_sprite(e, ctx, n, "spmove");
    if (!sp) return;
    // This comparison uses w and h before the defaults below. So a stored w of 64 called again
    // with w = 0 misses the shortcut, then resolves to src_w and may still change nothing.
    if (sp->attr == attr && sp->x == x && sp->y == y && sp->w == w && sp->h == h &&
        sp->priority == priority && sp->angle == angle)
        return;
    if (w <= 0) w = sp->src_w;
    if (h <= 0) h = sp->src_h;
    bool differs = sp->attr != attr || sp->x != x || sp->y != y || sp->w != w || sp->h != h ||
                   sp->angle != angle;
    // The old area is marked only when the sprite is in the draw list and something besides
    // priority changed. A priority-only change leaves the old area unmarked here.
    if (sp->priority >= 0 && differs) mark_sprite_dirty(e.screen, *sp, true);
    sp->attr = attr;
    sp->x = x;
    sp->y = y;
    sp->w = w;
    sp->h = h;
    sp->angle = angle;
    if (priority >= 0) {
        // The copy carries the new priority, so the new area is marked under it. sp->priority
        // stays unchanged for the comparison that follows.
        Sprite probe = *sp;
        probe.priority = priority;
        mark_sprite_dirty(e.screen, probe, true);
    }
    // The sprite is removed and reinserted at its new priority. A negative priority leaves it out
    // of the draw list, which is how spmove hides a sprite.
    if (priority != sp->priority) {
        draw_list_remove(e.screen, n);
        if (priority >= 0) draw_list_insert(e.screen, n, priority);
        sp->priority = priority;
    }
}

// Takes the lowest unused slot. It clears the links, frame, mask frame and mask parameters, and
// gives priority -1, so the new sprite is not yet in the draw list.
void cmd_spget(Engine& e, ScriptContext& ctx, CommandArgs&) {
    if (!have_table(e, ctx, "spget")) {
        push_int(e.vm, ctx, -1);
        return;
    }
    auto& sprites = e.screen.screen->sprites;
    for (size_t i = 0; i < sprites.size(); ++i) {
        Sprite& sp = sprites[i];
        if (sp.used) continue;
        sp.used = 1;
        sp.prev = sp.next = -1;
        sp.frame_ref = -1;
        sp.priority = -1;
        sp.mask_frame = -1;
        sp.mask_param1 = 0;
        sp.mask_param2 = 0;
        sp.mask_param3 = 1;
        push_int(e.vm, ctx, int(i));
        return;
    }
    // With the table full, the fatal error is raised and -1 is still pushed, so the command always
    // leaves a value.
    script_fatal(e.vm, ctx, sjis("スプライトが足りません"), "spget");
    push_int(e.vm, ctx, -1);
}

// Unlike checked_sprite, failures here are fatal, and the message carries the handle number.
// snprintf cuts any message longer than the 128-byte buffer.
void cmd_spreset(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    before_sprite_change(e);
    const int n = a.integer(0);
    if (!have_table(e, ctx, "spreset")) return;
    auto& sprites = e.screen.screen->sprites;
    char text[128];
    if (n < 0 || size_t(n) >= sprites.size()) {
        std::snprintf(text, sizeof text, "%s%d%s", sjis("無効なスプライト番号「").c_str(), n,
                      sjis("」です").c_str());
        script_fatal(e.vm, ctx, text, "spreset");
        return;
    }
    Sprite& sp = sprites[size_t(n)];
    if (!sp.used) {
        std::snprintf(text, sizeof text, "%d%s", n,
                      sjis("は使用していないスプライト番号です").c_str());
        script_fatal(e.vm, ctx, text, "spreset");
        return;
    }
    // The area is marked while the sprite is still in use and in the draw list. Only after that is
    // it unlinked and its slot freed for spget.
    mark_sprite_dirty(e.screen, sp);
    draw_list_remove(e.screen, n);
    sp.used = 0;
}

// Commands whose arguments are read and have no effect.
void cmd_ignore(Engine&, ScriptContext&, CommandArgs&) {}

// Arguments: handle, x, y. There is no unchanged shortcut and no priority handling. Both the old
// and the new rectangle are always marked.
void cmd_spmove2(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    before_sprite_change(e);
    const int n = a.integer(0);
    const int x = a.integer(1);
    const int y = a.integer(2);
    Sprite* sp = checked_sprite(e, ctx, n, "spmove2");
    if (!sp) return;
    mark_sprite_dirty(e.screen, *sp);
    sp->x = x;
    sp->y = y;
    mark_sprite_dirty(e.screen, *sp);
}

// Pushes 0 whatever its arguments were.
void cmd_zero(Engine& e, ScriptContext& ctx, CommandArgs&) {
    push_int(e.vm, ctx, 0);
}

// Arguments: group, x offset, y offset, alpha.
void cmd_spgroup(Engine& e, ScriptContext&, CommandArgs& a) {
    before_sprite_change(e);
    const int g = a.integer(0);
    const int ox = a.integer(1);
    const int oy = a.integer(2);
    const int alpha = a.integer(3);
    ScreenState& s = e.screen;
    if (g == -1) {
        // Opacity of the whole window.
        s.window_opacity = alpha >= 255 ? 1.0f : float(alpha < 0 ? 0 : alpha) / 255.0f;
        e.platform.set_window_opacity(s.window_opacity);
        return;
    }
    // Other group numbers have no table entry; they are ignored.
    if (g < 0 || g > 15) return;
    size_t i = size_t(g);
    // The whole screen is redrawn, and only when a stored value actually changes.
    if (s.group_offset_x[i] != ox || s.group_offset_y[i] != oy || s.group_alpha[i] != alpha)
        mark_screen_dirty(s);
    s.group_offset_x[i] = ox;
    s.group_offset_y[i] = oy;
    s.group_alpha[i] = alpha;
}

// Arguments: amplitude, first line, end line, then three real speeds.
void cmd_spwave(Engine& e, ScriptContext&, CommandArgs& a) {
    // The values are stored unchecked, and nothing is marked dirty here.
    ScreenState& s = e.screen;
    s.wave_amplitude = a.integer(0);
    s.wave_first_line = a.integer(1);
    s.wave_end_line = a.integer(2);
    s.wave_time_speed = a.real(3);
    s.wave_phase_speed = a.real(4);
    s.wave_line_step = a.real(5);
}

void cmd_scrinfo(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    // Pushes screen_info's result for the code. There is no table check in this command.
    const int code = a.integer(0);
    push_int(e.vm, ctx, screen_info(e.screen_view, code));
}

// Arguments: handle, mask frame, three mask parameters. There is no unchanged shortcut, so each
// valid call marks the sprite dirty.
void cmd_spatr(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    const int n = a.integer(0);
    const int mask = a.integer(1);
    const int p1 = a.integer(2);
    const int p2 = a.integer(3);
    const int p3 = a.integer(4);
    Sprite* sp = checked_sprite(e, ctx, n, "spatr");
    if (!sp) return;
    sp->mask_frame = mask;
    sp->mask_param1 = p1;
    sp->mask_param2 = p2;
    sp->mask_param3 = p3;
    mark_sprite_dirty(e.screen, *sp);
}

// One sprite's hit test: its priority on a hit, -1 on a miss.
int hit_one(Engine& e, const Sprite& sp, int px, int py) {
    const ScreenState& s = e.screen;
    if (!sp.used) return -1;
    int g = sp.group();
    // Group 0's offset applies to every sprite, and a sprite's own group adds to it. For example,
    // with group 0 at x 10 and group 3 at x 5, px = 100 is tested as 85.
    px -= s.group_offset_x[0];
    py -= s.group_offset_y[0];
    if (g != 0) {
        px -= s.group_offset_x[size_t(g)];
        py -= s.group_offset_y[size_t(g)];
    }
    // The rectangle is half-open, so a width or height of zero or less always misses.
    if (px < sp.x || py < sp.y || px >= sp.x + sp.w || py >= sp.y + sp.h) return -1;
    Frame* f = sprite_frame(e.frames, sp);
    if (!f) return -1;
    // The point is scaled into the source rectangle. For example, a 200-wide sprite drawn from
    // src_w = 100 maps offset 50 to sx = src_x + 25. The int64 product keeps large sizes from
    // overflowing.
    if (f->bpp == 32 && f->has_alpha) {
        int sx = int(int64_t(px - sp.x) * sp.src_w / sp.w) + sp.src_x;
        int sy = int(int64_t(py - sp.y) * sp.src_h / sp.h) + sp.src_y;
        const uint8_t* p = pixel_address(*f, sx, sy);
        // Only a readable pixel with alpha 0 is a miss. A null pixel address still counts as a
        // hit.
        if (p && p[3] == 0) return -1;
    }
    // A sprite outside the draw list has priority -1, so it reads as a miss.
    return sp.priority;
}

// Arguments: handle, x, y. A negative handle tests every sprite. Without a table, the command
// pushes -1 without an error.
void cmd_sphit(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    const int n = a.integer(0);
    const int px = a.integer(1);
    const int py = a.integer(2);
    if (!e.screen.screen) {
        push_int(e.vm, ctx, -1);
        return;
    }
    const auto& sprites = e.screen.screen->sprites;
    if (n >= 0) {
        push_int(e.vm, ctx,
                 size_t(n) < sprites.size() ? hit_one(e, sprites[size_t(n)], px, py) : -1);
        return;
    }
    int best = -1, best_priority = -1;
    for (size_t i = 0; i < sprites.size(); ++i) {
        int p = hit_one(e, sprites[i], px, py);
        // The highest priority wins, and the strict comparison keeps the lower index on ties. For
        // example, priorities 5 at 2 and 5 at 7 give 2.
        if (p >= 0 && (best < 0 || p > best_priority)) {
            best = int(i);
            best_priority = p;
        }
    }
    push_int(e.vm, ctx, best);
}

// Ids 773 and 779 read their arguments and do nothing. Ids 780 and 781 have no binding here.
constexpr CommandBinding kSpriteCommands[] = {
    {768, cmd_scrinit}, {769, cmd_spset},  {770, cmd_spmove},  {771, cmd_spget},
    {772, cmd_spreset}, {773, cmd_ignore}, {774, cmd_spmove2}, {775, cmd_zero},
    {776, cmd_spgroup}, {777, cmd_spwave}, {778, cmd_scrinfo}, {779, cmd_ignore},
    {782, cmd_spatr},   {783, cmd_sphit},
};

}  // namespace

std::span<const CommandBinding> sprite_commands() {
    return kSpriteCommands;
}

}  // namespace tarv
