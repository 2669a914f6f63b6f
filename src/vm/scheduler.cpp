/*
 * Runs one scheduler pass over the context chain, stepping each due context through the plain
 * interpreter or, when a debug hook is set, through whichever stepper the hook's per-slot tables
 * pick; ended contexts are unlinked from their predecessor and destroyed.
 */
#include "vm/scheduler.h"

#include "vm/debug_hook.h"
#include "vm/interpreter.h"
#include "vm/vm_state.h"

namespace tarv {

bool run_frame(VmState& vm) {
    ContextTable& table = vm.context_table;
    if (!table[0]) return false;
    const uint32_t now = vm.host->now();
    const int32_t& quit = *vm.quit_flag;
    // Sampled before the pass, which moves slot 0's wake time forward or ends it.
    const bool due = table[0]->wake_time < now;
    while (table[0] && table[0]->wake_time < now && !quit) {
        int32_t prev = -1;
        int32_t index = 0;
        while (index >= 0 && index < kContextSlots && !quit) {
            ScriptContext* ctx = table[size_t(index)].get();
            if (!ctx) break;
            int ended = 0;
            while (!quit && ctx->wake_time < now) {
                if (DebugHook* d = vm.debug) [[unlikely]] {
                    // Masked so it always indexes the hook's 256-entry tables.
                    const size_t slot = size_t(ctx->own_index) & 255;
                    const int32_t pc = ctx->code.pc;
                    // Plain stepping only while the context runs the hook's recorded image at an
                    // in-range pc marked clean.
                    if (d->clean_image[slot] == ctx->code.data &&
                        uint32_t(pc) < uint32_t(ctx->code.size) && d->clean[slot][pc] == 1) {
                        ended = run_step(vm, *ctx);
                    } else {
                        ended = d->run_step(vm, *ctx);
                    }
                } else {
                    ended = run_step(vm, *ctx);
                }
                if (ended) break;
            }
            if (!ended) {
                prev = index;
                index = ctx->next_index;
                continue;
            }
            if (quit) return true;  // the main loop leaves and frees everything
            // Read before destroy_context frees ctx.
            const int32_t next = ctx->next_index;
            // prev is -1 at slot 0, the chain's head, which has no link to patch.
            if (prev >= 0 && table[size_t(prev)]) table[size_t(prev)]->next_index = next;
            destroy_context(vm, index);
            index = next;
        }
    }
    if (due) vm.scripts_ran = true;
    return true;
}

}  // namespace tarv
