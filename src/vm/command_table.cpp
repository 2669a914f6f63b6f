/*
 * Gathers every group's command entries into one index sorted by id, built once on first use and
 * shared by both lookups; id lookups binary-search it and name lookups scan it in id order.
 */
#include "vm/command_table.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarv {
namespace {

// All groups' rows, sorted by id, built on first use. The tables are
// constant, so the index is too.
const std::vector<const CommandEntry*>& command_index() {
    static const std::vector<const CommandEntry*> index = [] {
        std::vector<const CommandEntry*> rows;
        for (auto table : {system_commands(), string_commands(), input_commands(), frame_commands(),
                           blend_commands(), text_commands(), sprite_commands(), file_commands(),
                           sound_commands()}) {
            for (const CommandEntry& e : table) rows.push_back(&e);
        }
        // The 512-767 range comes from three separate tables, so simply joining the tables would
        // not be in id order, and the binary search needs that order.
        std::sort(rows.begin(), rows.end(),
                  [](const CommandEntry* a, const CommandEntry* b) { return a->id < b->id; });
        return rows;
    }();
    return index;
}

}  // namespace

const CommandEntry* find_command(int32_t id) {
    const auto& rows = command_index();
    auto it = std::lower_bound(rows.begin(), rows.end(), id,
                               [](const CommandEntry* e, int32_t v) { return e->id < v; });
    // lower_bound stops at the first id not below the target: a search for 520 between 519 and 522
    // lands on 522, and the equality test then returns null.
    return it != rows.end() && (*it)->id == id ? *it : nullptr;
}

const CommandEntry* find_command(const char* name) {
    for (const CommandEntry* e : command_index()) {
        // `name` must be non-null for strcmp. If two entries share a name, the one with the lower
        // id wins.
        if (std::strcmp(e->name, name) == 0) return e;
    }
    return nullptr;
}

}  // namespace tarv
