// State of the text renderer: selected font, glyph cache. Filled in by that subsystem; the Engine owns one.
#pragma once

namespace tarv {

struct TextState {};

}  // namespace tarv
