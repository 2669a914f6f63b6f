#include "vm/command_table.h"

namespace tarv {

std::span<const CommandEntry> string_commands() { return {}; }

}  // namespace tarv
