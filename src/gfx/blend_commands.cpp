#include "vm/command_table.h"

namespace tarv {

std::span<const CommandEntry> blend_commands() { return {}; }

}  // namespace tarv
