// Scaled copies: nearest neighbour (`zcopy`) and filtered scaling that
// averages in squared colour space (`hzcopy`). A negative size places its
// rectangle before the given point; one negative size mirrors the copy
// (dw = -100, sw = 100 puts source columns sx..sx+99 in reverse order on
// the 100 columns left of dx). Plain functions over frames; each marks the
// destination dirty and reports the drawn rectangle.
#pragma once

#include "gfx/blend_common.h"
#include "gfx/frame.h"
#include "gfx/frame_at.h"
#include "gfx/frame_store.h"

namespace tarv {

void zoom_copy(FrameAt dst, Extent dsize, SourceAt src, Extent ssize,
               TouchReport* report = nullptr);

// Enlarging (sw < dw) interpolates four neighbours on squares; shrinking
// averages the covered source area, colours as squares, alpha linearly.
// `tables` gives the integer square root.
void smooth_zoom_copy(FrameAt dst, Extent dsize, SourceAt src, Extent ssize,
                      const DrawTables& tables, TouchReport* report = nullptr);

}  // namespace tarv
