// How drawing routines say what they changed: a TouchReport holds the
// points a routine touched (the corners of a rectangle, the vertices of a
// triangle or trapezoid); mark_touched applies it to the frame, widening the
// frame's touched rectangle and flagging its pixels for the device copy.
// Routines fill reports and stay free of side channels; the commands that
// call them apply the report.
#pragma once

#include <cstdint>

#include "gfx/frame.h"

namespace tarv {

// Clamps a 64-bit coordinate into the 32-bit range.
inline int clamp_int(int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int(v);
}

struct TouchReport {
    int count = 0;
    int x[4] = {}, y[4] = {};

    // A fifth point is dropped: no routine reports more than four.
    void add(int64_t px, int64_t py) {
        if (count >= 4) return;
        x[count] = clamp_int(px);
        y[count] = clamp_int(py);
        ++count;
    }
    // The two corners (px, py) and (px + w, py + h).
    void rect(int64_t px, int64_t py, int64_t w, int64_t h) {
        add(px, py);
        add(px + w, py + h);
    }
};

// Widens the frame's touched rectangle by every reported point and marks
// the pixels dirty; an empty report changes nothing.
inline void mark_touched(Frame& f, const TouchReport& r) {
    for (int k = 0; k < r.count; ++k) f.touched.extend(r.x[k], r.y[k]);
    if (r.count > 0) f.dirty = 1;
}

}  // namespace tarv
