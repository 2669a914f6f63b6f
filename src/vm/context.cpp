#include "vm/context.h"

#include "engine.h"

namespace tarv {

ScriptContext* create_context(Engine& engine, int32_t slot) {
    if (slot < 0 || slot >= kContextSlots) return nullptr;
    auto& entry = engine.vm.context_table[size_t(slot)];
    if (entry) return nullptr;
    entry = std::make_unique<ScriptContext>();
    entry->engine = &engine;
    entry->own_index = slot;
    reset_context(engine, *entry, false);
    return entry.get();
}

void reset_context(Engine& engine, ScriptContext& ctx, bool /*free_locals*/) {
    // Bodies are always freed: a store that is merely cleared would keep
    // its values out of the pool for good.
    ctx.locals.clear(engine);
    ctx.depth = 0;
    while (ctx.sp > 0) {
        --ctx.sp;
        pool_release(engine, ctx.stack[size_t(ctx.sp)]);
        ctx.stack[size_t(ctx.sp)] = nullptr;
    }
    ctx.frames[0] = 0;
    ctx.frame_count = 1;
}

void destroy_context(Engine& engine, int32_t slot) {
    if (slot < 0 || slot >= kContextSlots) return;
    auto& entry = engine.vm.context_table[size_t(slot)];
    if (!entry) return;
    reset_context(engine, *entry, true);
    release_image(entry->code);
    entry.reset();
}

void free_all_contexts(Engine& engine) {
    for (int32_t slot = 0; slot < kContextSlots; ++slot) destroy_context(engine, slot);
}

}  // namespace tarv
