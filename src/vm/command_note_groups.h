// The notes of each command group, one file per group
// (vm/command_notes_<group>.cpp); vm/command_notes.cpp joins them.
#pragma once

#include <cstddef>

#include "vm/command_notes.h"

namespace tarv {

CommandGroupNote flow_command_group();    // 0-127
CommandGroupNote string_command_group();  // 128-255
CommandGroupNote input_command_group();   // 256-511
CommandGroupNote frame_command_group();   // 512-767
CommandGroupNote sprite_command_group();  // 768-1023
CommandGroupNote file_command_group();    // 1024-1279
CommandGroupNote sound_command_group();   // 1280 on

constexpr bool notes_ordered(std::span<const CommandNote> notes) {
    for (size_t k = 1; k < notes.size(); ++k) {
        if (notes[k - 1].id >= notes[k].id) return false;
    }
    return true;
}

}  // namespace tarv
