/*
 * The input commands contribute an empty table, so no command entries are registered from here.
 */
#include "vm/command_table.h"

namespace tarv {

std::span<const CommandEntry> input_commands() { return {}; }

}  // namespace tarv
