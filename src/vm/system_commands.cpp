#include "vm/command_table.h"

namespace tarv {

std::span<const CommandEntry> system_commands() { return {}; }

}  // namespace tarv
