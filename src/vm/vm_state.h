// State of the script machine: the host it reaches the outside through, the
// value pool, the global variable store, the 256-slot context table, the
// object cache and the flag telling the screen update that the main script
// ran this frame.
#pragma once

#include <memory>

#include "vm/context.h"
#include "vm/debug_hook.h"
#include "vm/object_cache.h"
#include "vm/value.h"
#include "vm/var_store.h"
#include "vm/vm_host.h"

namespace tarv {

struct VmState {
    explicit VmState(VmHost& host) : host(&host), quit_flag(&host.quit_flag()) {
        pool.build(kDefaultPoolCapacity);  // start-up rebuilds it with "-v"
    }
    VmState(const VmState&) = delete;
    VmState& operator=(const VmState&) = delete;

    VmHost* host;  // never null
    // The host's quit flag, read after every opcode without a call.
    const int32_t* quit_flag;
    ValuePool pool;
    VarStore global_store;
    // Moves on whenever a variable body is created or freed or gets a new
    // slot array (in either kind of store): slot addresses that the
    // translated form remembers are looked up again after it.
    uint64_t var_generation = 1;
    ObjectCache object_cache;
    ContextTable context_table;
    // Raised by run_frame when the main context was due; the screen update
    // reads and clears it.
    bool scripts_ran = false;
    // The dispatched command whose arguments are being read or whose
    // handler runs, and its context; null between commands. Fault reports
    // and data-file diagnostics name it.
    const CommandRow* running_command = nullptr;
    const ScriptContext* running_context = nullptr;
    // The offset of the instruction whose general code runs now (an
    // operator, a string push with embeds, a push onto a full stack), while
    // the step's position is still ctx.code.pc; -1 otherwise. A fault it
    // reports names this instruction.
    int32_t instruction_at = -1;
    // Steps run the translated form of each image; false runs the reference
    // interpreter, which decodes the bytes as it goes (--vm-direct).
    bool translated = true;
    // The attached debugger while it needs to see steps (breakpoints,
    // stepping, a pause); null otherwise.
    DebugHook* debug = nullptr;
};

}  // namespace tarv
