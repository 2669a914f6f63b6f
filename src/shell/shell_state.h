// State of the application shell: settings, window, clock, input. Filled in by that subsystem; the Engine owns one.
#pragma once

namespace tarv {

struct ShellState {};

}  // namespace tarv
