// State of the screen: sprite table, dirty rectangle, back-end. Filled in by that subsystem; the Engine owns one.
#pragma once

namespace tarv {

struct ScreenState {};

}  // namespace tarv
