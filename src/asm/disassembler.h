// The script disassembler: prints an object-file image as assembly source that
// the assembler turns back into the identical bytes. Code is decoded from
// offset 0; string records are found through the push-string operands, and
// bytes that are no instruction are printed as data.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "asm/assembler.h"

namespace tarv {

struct DisOptions {
    bool comments = true;  // offset and bytes after every line
};

std::string disassemble(std::span<const uint8_t> image,
                        const CommandNames& commands = builtin_command_names(),
                        const DisOptions& options = {});

// A string record's contents as a quoted literal (Shift_JIS shown as UTF-8,
// embed codes as {vNNNN}, {pop}, ...); the assembler reads it back exactly.
std::string format_string_literal(std::string_view record);

}  // namespace tarv
