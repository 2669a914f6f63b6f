#include "commands/command_table.h"

namespace tarv {

std::span<const CommandEntry> file_commands() {
    return {};
}

}  // namespace tarv
