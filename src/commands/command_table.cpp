#include "commands/command_table.h"

#include <algorithm>
#include <array>
#include <vector>

#include "runtime/engine.h"
#include "vm/command_set.h"

namespace tarv {
namespace {

constexpr int32_t kDirectIds = 2048;

struct Bound {
    int32_t id;
    BoundHandler handler;
};

// Every group's handlers, sorted by id, built on first use. The tables are
// constant, so the index is too.
const std::vector<Bound>& handler_index() {
    static const std::vector<Bound> index = [] {
        std::vector<Bound> rows;
        for (const VmCommandBinding& b : system_commands())
            rows.push_back({b.id, {b.handler, nullptr}});
        for (auto table : {string_commands(), input_commands(), text_commands(), sprite_commands(),
                           frame_commands(), blend_commands(), file_commands(), sound_commands(),
                           movie_commands()}) {
            for (const CommandBinding& b : table) rows.push_back({b.id, {nullptr, b.handler}});
        }
        std::sort(rows.begin(), rows.end(),
                  [](const Bound& a, const Bound& b) { return a.id < b.id; });
        return rows;
    }();
    return index;
}

const std::array<BoundHandler, kDirectIds>& direct_handlers() {
    static const std::array<BoundHandler, kDirectIds> table = [] {
        std::array<BoundHandler, kDirectIds> t{};
        for (const Bound& b : handler_index()) {
            if (b.id >= 0 && b.id < kDirectIds) t[size_t(b.id)] = b.handler;
        }
        return t;
    }();
    return table;
}

}  // namespace

BoundHandler find_handler(int32_t id) {
    if (id >= 0 && id < kDirectIds) return direct_handlers()[size_t(id)];
    const auto& rows = handler_index();
    auto it = std::lower_bound(rows.begin(), rows.end(), id,
                               [](const Bound& b, int32_t v) { return b.id < v; });
    return it != rows.end() && it->id == id ? it->handler : BoundHandler{};
}

void run_bound_command(Engine& engine, const CommandRow& row, ScriptContext& ctx,
                       CommandArgs& args) {
    const BoundHandler h = find_handler(row.id);
    if (h.machine) {
        h.machine(engine.vm, ctx, args);
    } else if (h.with_args) {
        h.with_args(engine, ctx, args);
    }
}

}  // namespace tarv
