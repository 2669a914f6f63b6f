#include "platform/view_fit.h"

#include <algorithm>

namespace tarv {
namespace {

// Rounds toward minus infinity, so points left of or above the canvas map
// to negative coordinates instead of folding onto 0.
int floor_div(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return int(q);
}

}  // namespace

Rect fit_canvas(int canvas_width, int canvas_height, int out_width, int out_height,
                bool integer_scale) {
    const int cw = std::max(1, canvas_width), ch = std::max(1, canvas_height);
    const int ow = std::max(1, out_width), oh = std::max(1, out_height);
    int w = 0, h = 0;
    if (integer_scale) {
        const int k = std::max(1, std::min(ow / cw, oh / ch));
        w = cw * k;
        h = ch * k;
    } else if (static_cast<long long>(ow) * ch <= static_cast<long long>(oh) * cw) {
        // Limited by the width: bars above and below.
        w = ow;
        h = std::max(1, int(static_cast<long long>(ow) * ch / cw));
    } else {
        h = oh;
        w = std::max(1, int(static_cast<long long>(oh) * cw / ch));
    }
    return Rect{(ow - w) / 2, (oh - h) / 2, w, h};
}

int whole_scale(int canvas_width, int canvas_height, const Rect& target) {
    const int cw = std::max(1, canvas_width), ch = std::max(1, canvas_height);
    return std::max(1, std::min(target.w / cw, target.h / ch));
}

void output_to_game(const ViewFit& fit, int out_x, int out_y, int& game_x, int& game_y) {
    const Rect& t = fit.target;
    const int cx =
        t.w > 0 ? floor_div(static_cast<long long>(out_x - t.x) * fit.canvas_width, t.w) : 0;
    const int cy =
        t.h > 0 ? floor_div(static_cast<long long>(out_y - t.y) * fit.canvas_height, t.h) : 0;
    game_x = cx - fit.offset_x;
    game_y = cy - fit.offset_y;
}

void game_to_output(const ViewFit& fit, int game_x, int game_y, int& out_x, int& out_y) {
    const Rect& t = fit.target;
    const int cw = std::max(1, fit.canvas_width), ch = std::max(1, fit.canvas_height);
    // The output pixel under the middle of the game pixel, so that mapping
    // it back gives the same game pixel whatever the scale.
    out_x = t.x + floor_div((2LL * (game_x + fit.offset_x) + 1) * t.w, 2LL * cw);
    out_y = t.y + floor_div((2LL * (game_y + fit.offset_y) + 1) * t.h, 2LL * ch);
}

}  // namespace tarv
