/*
 * Returns no sprite commands, only an empty span.
 */
#include "vm/command_table.h"

namespace tarv {

std::span<const CommandEntry> sprite_commands() { return {}; }

}  // namespace tarv
