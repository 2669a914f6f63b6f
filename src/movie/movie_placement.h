// Where a movie shows on the game screen. The request is the script's
// (x, y, width, height); x < 0 asks for the native size, centred. In full
// screen the picture's place is worked out on the whole display and then
// taken back into game-screen coordinates, so a centred movie is centred on
// the display even when it is larger than the game screen.
#pragma once

#include "platform/platform.h"

namespace tarv {

struct MovieRequest {
    int x = -1, y = 0, width = 0, height = 0;
};

struct MovieScreen {
    int game_width = 640, game_height = 480;
    bool full_screen = false;
    // Full screen only: the display's size and where the game screen's
    // top-left corner lies on it, in game-screen pixels.
    int display_width = 640, display_height = 480;
    int offset_x = 0, offset_y = 0;
};

// The movie's rectangle in game-screen coordinates for a video of
// video_width x video_height (may reach outside the screen; the drawing
// clips it).
Rect place_movie(const MovieRequest& request, int video_width, int video_height,
                 const MovieScreen& screen);

}  // namespace tarv
