/*
 * Supplies the frame command table; the span returned is empty.
 */
#include "vm/command_table.h"

namespace tarv {

std::span<const CommandEntry> frame_commands() { return {}; }

}  // namespace tarv
