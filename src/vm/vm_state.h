// State of the script machine, owned by the Engine: the value pool, the
// global variable store, the 256-slot context table, the object cache and
// the flag telling the screen update that the main script ran this frame.
#pragma once

#include <memory>

#include "vm/context.h"
#include "vm/object_cache.h"
#include "vm/value.h"
#include "vm/var_store.h"

namespace tarv {

struct VmState {
    VmState() { pool.build(kDefaultPoolCapacity); }  // start-up rebuilds it with "-v"

    ValuePool pool;
    VarStore global_store;
    ObjectCache object_cache;
    ContextTable context_table;
    // Raised by run_frame when the main context was due; the screen update
    // reads and clears it.
    bool scripts_ran = false;
};

}  // namespace tarv
