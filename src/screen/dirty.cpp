#include "screen/dirty.h"

#include <algorithm>

#include "common/sjis.h"
#include "engine.h"
#include "screen/sprites.h"
#include "shell/window.h"

namespace tarv {

void screen_frame_touched(Engine& engine, const Frame& frame, int x, int y) {
    ScreenState& s = engine.screen;
    if (!s.screen) return;
    auto& sprites = s.screen->sprites;
    size_t steps = 0;
    for (int i = s.sprite_list_head; i >= 0; i = sprites[size_t(i)].next) {
        const Sprite& sp = sprites[size_t(i)];
        if (sp.next == i || ++steps > sprites.size()) {
            set_window_title(engine, sjis("スプライトリンクがループしています"));
            return;
        }
        if (sprite_frame(engine, sp) != &frame || sp.src_w <= 0 || sp.src_h <= 0) continue;
        int px = std::clamp(x - sp.src_x, 0, sp.src_w - 1);
        int py = std::clamp(y - sp.src_y, 0, sp.src_h - 1);
        px = int(int64_t(px) * sp.w / sp.src_w);
        py = int(int64_t(py) * sp.h / sp.src_h);
        int X, Y;
        sprite_screen_position(s, sp, X, Y);
        extend_dirty(s, X + px, Y + py);
    }
}

}  // namespace tarv
