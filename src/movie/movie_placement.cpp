/*
 * Centres the native size on the display or game screen, or shifts a full-screen request by half
 * the margins, then moves both back by the game screen's offset.
 */
#include "movie/movie_placement.h"

namespace tarv {

Rect place_movie(const MovieRequest& r, int video_width, int video_height, const MovieScreen& s) {
    Rect place;
    if (r.x < 0) {
        const int w = s.full_screen ? s.display_width : s.game_width;
        const int h = s.full_screen ? s.display_height : s.game_height;
        // For example, a 640x480 game screen and a 320x240 video give (160, 120, 320, 240).
        place = {(w - video_width) / 2, (h - video_height) / 2, video_width, video_height};
    } else if (s.full_screen) {
        place = {r.x + (s.display_width - s.game_width) / 2,
                 r.y + (s.display_height - s.game_height) / 2, r.width, r.height};
    } else {
        return {r.x, r.y, r.width, r.height};
    }
    place.x -= s.offset_x;
    place.y -= s.offset_y;
    return place;
}

}  // namespace tarv
