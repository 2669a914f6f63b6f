// Command dispatch: the id selects a row of the command tables; ids that no
// group handles are ignored.
#include <array>

#include "vm/command_table.h"
#include "vm/interpreter.h"

namespace tarv {
namespace {

constexpr int32_t kDirectIds = 2048;

// Handlers of ids 0..2047 by direct index (built once from the constant
// command tables); other ids go through find_command.
const std::array<CommandHandler, kDirectIds>& direct_handlers() {
    static const std::array<CommandHandler, kDirectIds> table = [] {
        std::array<CommandHandler, kDirectIds> t{};
        for (int32_t id = 0; id < kDirectIds; ++id) {
            if (const CommandEntry* e = find_command(id)) t[size_t(id)] = e->handler;
        }
        return t;
    }();
    return table;
}

}  // namespace

void dispatch_command(Engine& engine, ScriptContext& ctx, int32_t id) {
    CommandHandler handler = nullptr;
    if (id >= 0 && id < kDirectIds) {
        handler = direct_handlers()[size_t(id)];
    } else if (const CommandEntry* e = find_command(id)) {
        handler = e->handler;
    }
    if (handler) handler(engine, ctx);
}

}  // namespace tarv
