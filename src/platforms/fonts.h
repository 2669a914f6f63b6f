// Font discovery through fontconfig, shared by both platforms: every
// scalable face installed, with its family names, file and face index.
#pragma once

#include <vector>

#include "platform/platform.h"

namespace tarv {

std::vector<FontFace> list_system_fonts();

}  // namespace tarv
