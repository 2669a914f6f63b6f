// Where the canvas lands in a window's drawable area, and the way back
// from a point of the window to the game picture: the canvas is scaled with
// its aspect kept (optionally by whole numbers only) and centred; the game
// picture sits at its offset inside the canvas.
#pragma once

#include "platform/platform.h"

namespace tarv {

struct ViewFit {
    int canvas_width = 1, canvas_height = 1;
    int offset_x = 0, offset_y = 0;  // the game picture inside the canvas
    Rect target;                     // the canvas in output pixels
};

// The canvas scaled into an output of out_width x out_height pixels, as
// large as fits with the aspect kept; with `integer_scale` only by whole
// numbers (at least 1, even when that overflows the output).
Rect fit_canvas(int canvas_width, int canvas_height, int out_width, int out_height,
                bool integer_scale);

// The largest whole-number scale at which the canvas fits in `target`
// (at least 1): the first stage of the sharp filter.
int whole_scale(int canvas_width, int canvas_height, const Rect& target);

// An output pixel to game-picture coordinates (rounded down; outside the
// picture gives coordinates outside it, as the mouse can be there too).
void output_to_game(const ViewFit& fit, int out_x, int out_y, int& game_x, int& game_y);
// A game-picture pixel to the output pixel under its middle.
void game_to_output(const ViewFit& fit, int game_x, int game_y, int& out_x, int& out_y);

}  // namespace tarv
