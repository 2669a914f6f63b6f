#include "commands/command_table.h"

namespace tarv {

std::span<const CommandEntry> sound_commands() {
    return {};
}

}  // namespace tarv
