// How the drawing routines name the places they work on: a frame with the
// point in it where a rectangle starts (FrameAt for the frame drawn into,
// SourceAt for a frame read from) and the rectangle's size. A copy of two
// sources then reads as copy({dst, dx, dy}, {a, ax, ay}, {b, bx, by},
// {w, h}) instead of a row of eleven integers whose order must be looked up.
#pragma once

#include "gfx/frame.h"

namespace tarv {

struct FrameAt {
    Frame& frame;
    int x, y;
};

struct SourceAt {
    const Frame& frame;
    int x, y;
};

// Width and height of a rectangle; a negative value is passed on as it is
// (the scaled copies read it as a mirrored rectangle, the others draw nothing).
struct Extent {
    int w, h;
};

// An integer point and a real one (the mapped copies place their corners
// at fractional positions).
struct Point {
    int x, y;
};
struct PointF {
    float x, y;
};

}  // namespace tarv
