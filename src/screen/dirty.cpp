#include "screen/dirty.h"

#include <algorithm>

#include "gfx/frame_store.h"
#include "screen/screen_view.h"
#include "screen/sprites.h"

namespace tarv {
namespace {

// Screen point of frame point (x, y) under a sprite: clamped into the
// source rectangle, scaled by w / src_w and h / src_h in 64 bits. The map is
// monotonic on each axis, so a rectangle's two corners land on the corners
// of the mapped rectangle.
void extend_mapped(ScreenState& s, const Sprite& sp, int X, int Y, int x, int y) {
    int px = std::clamp(x - sp.src_x, 0, sp.src_w - 1);
    int py = std::clamp(y - sp.src_y, 0, sp.src_h - 1);
    px = int(int64_t(px) * sp.w / sp.src_w);
    py = int(int64_t(py) * sp.h / sp.src_h);
    extend_dirty(s, X + px, Y + py);
}

}  // namespace

bool pull_frame_touches(ScreenState& s, FrameStore& frames) {
    const int used = frames.used_end();
    bool any = false;
    for (int i = 0; i < used && !any; ++i) {
        const Frame* f = frames.at(i);
        any = f != nullptr && !f->touched.empty();
    }
    if (!any) return true;
    WalkEnd end = WalkEnd::end;
    if (s.screen) {
        end = walk_draw_list(s, [&](int, const Sprite& sp) {
            const Frame* f = sp.frame_ref >= 0 ? frames.at(sp.frame_ref) : nullptr;
            if (f == nullptr || f->touched.empty() || sp.src_w <= 0 || sp.src_h <= 0) return true;
            int X, Y;
            sprite_screen_position(s, sp, X, Y);
            extend_mapped(s, sp, X, Y, f->touched.x0, f->touched.y0);
            extend_mapped(s, sp, X, Y, f->touched.x1, f->touched.y1);
            return true;
        });
    }
    for (int i = 0; i < used; ++i) {
        if (Frame* f = frames.at(i)) f->touched.clear();
    }
    return end != WalkEnd::loop;
}

void pull_frame_touches(const ScreenView& view) {
    if (!pull_frame_touches(view.screen, view.frames)) report_draw_list_loop(view.services);
}

}  // namespace tarv
