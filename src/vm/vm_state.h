// State of the script machine: value pool, global store, contexts, object cache. Filled in by that subsystem; the Engine owns one.
#pragma once

namespace tarv {

struct VmState {};

}  // namespace tarv
