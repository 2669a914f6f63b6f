// Vertical alternate glyphs of a font: the single substitutions of its
// 'vert' and 'vrt2' layout features (brackets, punctuation, the long vowel
// mark and small kana take another shape in a vertical line).
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>

namespace tarv {

// Glyph index -> vertical glyph index, read from the bytes of a GSUB table.
// Malformed tables give whatever could be read safely (possibly nothing).
std::unordered_map<uint16_t, uint16_t> parse_vertical_forms(std::span<const uint8_t> gsub);

}  // namespace tarv
