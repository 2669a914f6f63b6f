// `mozcopy`: mosaic patterns with square cells of n pixels. Mode 0 turns
// each cell's neighbourhood by half a turn, mode 2 fills each cell with its
// centre pixel, modes 1 and 3 lay the cells out from the middle of the
// rectangle and fill each with its centre pixel (1) or its average colour
// (3). A cell size below 2 is a plain copy; other modes draw nothing.
#pragma once

#include "gfx/blend_common.h"
#include "gfx/frame.h"
#include "gfx/frame_at.h"

namespace tarv {

void mosaic_copy(FrameAt dst, SourceAt src, Extent size, int cell, int mode,
                 TouchReport* report = nullptr);

}  // namespace tarv
