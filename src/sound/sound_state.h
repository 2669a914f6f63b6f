// State of the sound subsystem: channels, mixer. Filled in by that subsystem; the Engine owns one.
#pragma once

namespace tarv {

struct SoundState {};

}  // namespace tarv
