// Presenting the composed screen through the platform (the platform keeps
// the presented picture for screenshots).
#pragma once

#include <cstdint>
#include <vector>

namespace tarv {

class Platform;
struct Frame;
struct ScreenView;

// Shows the dirty rectangle of the screen image and resets the rectangle.
// `buffer` holds the top-down copy the platform is given (kept between
// calls: only the dirty rectangle is refreshed). False when nothing was shown.
bool present_screen(const ScreenView& view, std::vector<uint32_t>& buffer);

// For those dialogs: stores `colour` in the part of the box inside the
// 32-bit frame (nothing is marked changed).
void fill_box(Frame& f, int x, int y, int w, int h, uint32_t colour);
// Shows a whole 32-bit frame (a dialog drawn off screen) as the window's
// picture, its alpha bytes as they are; `buffer` holds the top-down copy.
void present_frame(Platform& platform, const Frame& f, std::vector<uint32_t>& buffer);

}  // namespace tarv
