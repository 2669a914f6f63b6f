/*
 * Supplies this group's command bindings; the span returned is empty, so none are bound.
 */
#include "commands/command_table.h"

namespace tarv {

std::span<const CommandBinding> file_commands() {
    return {};
}

}  // namespace tarv
