// The movie layer: the picture of a playing movie drawn above the sprites,
// last, by either back-end. In software it is copied into the presented
// image (clipped to the screen); on the GPU it is one textured quad.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace tarv {

class GpuDevice;
struct MoviePicture;

// True while the movie's picture hides the whole width x height screen:
// nothing under it is seen, so nothing under it needs composing (its
// release marks the whole screen for redrawing).
bool movie_covers(const MoviePicture& movie, int width, int height);

// Draws the movie over a top-down image of width x height when its picture
// is new or when `dirty` (what is presented anyway) reaches into it; returns
// `dirty` widened by what was drawn.
Rect overlay_movie(MoviePicture& movie, uint32_t* image, int width, int height, Rect dirty);

// The texture the `gpu` back-end shows the movie through, uploaded when the
// picture changes.
class MovieTexture {
  public:
    // Draws the picture as a quad at its place moved by (offset_x, offset_y).
    void draw(GpuDevice& device, MoviePicture& movie, int offset_x, int offset_y);
    // The device lost its textures: the handle is gone.
    void forget() { handle_ = 0; }

  private:
    int handle_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace tarv
