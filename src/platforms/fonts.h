// Font discovery through fontconfig, shared by both platforms: every
// scalable face installed, with its family names, file and face index, and
// the face to fall back on for a character.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/platform.h"

namespace tarv {

std::vector<FontFace> list_system_fonts();

// The face fontconfig picks first among those that have the character `ch`;
// nothing when none has it.
std::optional<FontFace> find_font_for_character(uint32_t ch);

}  // namespace tarv
