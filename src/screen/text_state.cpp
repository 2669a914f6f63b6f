/*
 * Both are defaulted here, after the font and glyph headers, so the unique_ptr members are
 * destroyed where their types are complete.
 */
#include "screen/text_state.h"

#include "screen/font_library.h"
#include "screen/text_glyphs.h"

namespace tarv {

TextState::TextState() = default;
TextState::~TextState() = default;

}  // namespace tarv
