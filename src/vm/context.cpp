#include "vm/context.h"

#include "vm/vm_state.h"

namespace tarv {

ScriptContext* create_context(VmState& vm, int32_t slot) {
    if (slot < 0 || slot >= kContextSlots) return nullptr;
    auto& entry = vm.context_table[size_t(slot)];
    if (entry) return nullptr;
    entry = std::make_unique<ScriptContext>();
    entry->vm = &vm;
    entry->own_index = slot;
    reset_context(vm, *entry, false);
    return entry.get();
}

void reset_context(VmState& vm, ScriptContext& ctx, bool /*free_locals*/) {
    // Bodies are always freed: a store that is merely cleared would keep
    // its values out of the pool for good.
    ctx.locals.clear(vm);
    ctx.depth = 0;
    while (ctx.sp > 0) {
        --ctx.sp;
        pool_release(vm, ctx.stack[size_t(ctx.sp)]);
        ctx.stack[size_t(ctx.sp)] = nullptr;
    }
    ctx.frames[0] = 0;
    ctx.frame_count = 1;
}

void destroy_context(VmState& vm, int32_t slot) {
    if (slot < 0 || slot >= kContextSlots) return;
    auto& entry = vm.context_table[size_t(slot)];
    if (!entry) return;
    reset_context(vm, *entry, true);
    release_image(entry->code);
    entry.reset();
}

void free_all_contexts(VmState& vm) {
    for (int32_t slot = 0; slot < kContextSlots; ++slot) destroy_context(vm, slot);
}

}  // namespace tarv
