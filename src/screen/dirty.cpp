#include "screen/dirty.h"

namespace tarv {

// Until the sprite layer exists no sprite shows any frame.
void screen_frame_touched(Engine&, const Frame&, int, int) {}

}  // namespace tarv
