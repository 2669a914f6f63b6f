/*
 * Supplies the text command table, which holds no entries.
 */
#include "vm/command_table.h"

namespace tarv {

std::span<const CommandEntry> text_commands() { return {}; }

}  // namespace tarv
