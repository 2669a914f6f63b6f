#include "screen/update.h"

#include <algorithm>

#include "movie/movie_player.h"
#include "platform/platform.h"
#include "screen/compose.h"
#include "screen/dirty.h"
#include "screen/screen_view.h"
#include "screen/sprites.h"
#include "vm/vm_state.h"

namespace tarv {

void request_repaint(const ScreenView& view) {
    mark_screen_dirty(view.screen);
    view.vm.scripts_ran = true;
}

void update_screen(const ScreenView& view) {
    ScreenState& s = view.screen;
    // What was drawn into frames since the last pass widens the dirty
    // rectangle before anything looks at it; frames drawn while no screen
    // exists are forgotten all the same.
    pull_frame_touches(view);
    if (!s.screen) return;
    const Frame& image = s.screen->image;
    // Clamp the dirty rectangle to the screen.
    s.dirty_left = std::max(s.dirty_left, 0);
    s.dirty_top = std::max(s.dirty_top, 0);
    s.dirty_right = std::min(s.dirty_right, image.width - 1);
    s.dirty_bottom = std::min(s.dirty_bottom, image.height - 1);
    // A movie frame that came due is presented even when nothing else changed.
    const bool movie_frame = view.movie.advance(view.platform.now_ms());
    if (s.display_blocked > 0) return;
    if (!view.vm.scripts_ran && !movie_frame) return;
    const ComposeResult composed = s.display->compose(view);
    if (composed == ComposeResult::link_loop) {
        report_draw_list_loop(view.services);
        return;
    }
    if (composed == ComposeResult::nothing && !movie_frame) return;
    s.display->present(view);
    if (composed == ComposeResult::present) view.vm.scripts_ran = false;
}

}  // namespace tarv
