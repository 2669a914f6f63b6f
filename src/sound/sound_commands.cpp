/*
 * Sound commands bind nothing: the returned table is empty.
 */
#include "commands/command_table.h"

namespace tarv {

std::span<const CommandBinding> sound_commands() {
    return {};
}

}  // namespace tarv
