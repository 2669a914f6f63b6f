// State of the file subsystem: script file handles. Filled in by that subsystem; the Engine owns one.
#pragma once

namespace tarv {

struct FilesState {};

}  // namespace tarv
