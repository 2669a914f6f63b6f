// The input command group: frame pacing, the clock, mouse, cursor, pad,
// keys, joysticks and the close request. The machine pops the arguments by
// the command rows, except for pad, whose count depends on its first.
#include "commands/command_table.h"
#include "runtime/engine.h"
#include "runtime/input.h"
#include "runtime/window.h"
#include "vm/args.h"
#include "vm/command_args.h"
#include "vm/context.h"

namespace tarv {

namespace {

void cmd_wait(Engine& engine, ScriptContext& ctx, CommandArgs& a) {
    const int32_t ms = a.integer(0);
    if (ms >= 0) {
        ctx.wake_time += uint32_t(ms);
        // No catch-up after a stall: a wake time already past restarts from now.
        const uint32_t now = engine_time(engine);
        if (ctx.wake_time < now) ctx.wake_time = now;
    } else {
        ctx.wake_time += uint32_t(-int64_t(ms));
    }
}

void cmd_gettime(Engine& engine, ScriptContext& ctx, CommandArgs&) {
    push_int(engine.vm, ctx, int32_t(engine_time(engine)));
}

void cmd_cpuspeed(Engine& engine, ScriptContext& ctx, CommandArgs&) {
    push_int(engine.vm, ctx, engine.shell.cpu.cpu_khz);
}

void cmd_mouse(Engine& engine, ScriptContext& ctx, CommandArgs& a) {
    const int32_t k = a.integer(0);
    push_int(engine.vm, ctx, mouse_query(engine.shell, k));
}

void cmd_cursor(Engine& engine, ScriptContext&, CommandArgs& a) {
    const int32_t n = a.integer(0);
    InputState& in = engine.shell.input;
    if (n == 0) {
        if (in.cursor_visible) set_cursor_visible(engine.shell.input, engine.platform, false);
        return;
    }
    if (!in.cursor_visible) set_cursor_visible(engine.shell.input, engine.platform, true);
    // Shapes past the last one are ignored rather than read beyond the table.
    if (n >= 1 && n <= 14) set_cursor_shape(engine.shell.input, engine.platform, n - 1);
}

// Pops its own arguments: a mode comes before the query only for query -1.
void cmd_pad(Engine& engine, ScriptContext& ctx, CommandArgs&) {
    const int32_t k = ngetint(engine.vm, ctx);
    const int32_t mode = k == -1 ? ngetint(engine.vm, ctx) : 0;
    push_int(engine.vm, ctx, pad_query(engine.shell, engine.platform, k, mode));
}

void cmd_vwait(Engine& engine, ScriptContext& ctx, CommandArgs&) {
    ctx.wake_time += 16;
    push_int(engine.vm, ctx, 30);
}

void cmd_setmouse(Engine& engine, ScriptContext&, CommandArgs& a) {
    const int32_t x = a.integer(0);
    const int32_t y = a.integer(1);
    if (engine.shell.window_open && engine.shell.window_active) engine.platform.warp_mouse(x, y);
}

void cmd_doevents(Engine& engine, ScriptContext&, CommandArgs&) {
    pump_messages(engine);
}

void cmd_closectl(Engine& engine, ScriptContext& ctx, CommandArgs& a) {
    const int32_t k = a.integer(0);
    InputState& in = engine.shell.input;
    int32_t result = 0;
    if (k == 0) {
        result = in.close_requested;
        if (in.close_requested == 1) in.close_requested = 0;
    } else if (k == 1) {
        in.scripts_handle_close = 0;
        result = 1;
    } else if (k == 2) {
        in.scripts_handle_close = 1;
        result = 2;
    }
    push_int(engine.vm, ctx, result);
}

constexpr CommandBinding kInputCommands[] = {
    {256, cmd_wait},     {258, cmd_gettime},  {259, cmd_cpuspeed}, {260, cmd_mouse},
    {261, cmd_cursor},   {262, cmd_pad},      {263, cmd_vwait},    {264, cmd_setmouse},
    {265, cmd_doevents}, {266, cmd_closectl},
};

}  // namespace

std::span<const CommandBinding> input_commands() {
    return kInputCommands;
}

}  // namespace tarv
