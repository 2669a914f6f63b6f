// The opcode set of script object files in one table: each opcode's byte, its
// assembly mnemonic, and the kind and width of its immediate operand. The
// assembler, the disassembler and the interpreter all read it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tarv {

// What an opcode's immediate operand means.
enum class OperandKind : uint8_t {
    None,      // no operand
    Int,       // integer pushed as is (16- and 8-bit forms are zero-extended)
    Real,      // IEEE single float
    String,    // offset of a string record in the image
    Label,     // code offset in the image (label push, subroutine call)
    Variable,  // variable id
    Command,   // command id
};

struct OpcodeInfo {
    uint8_t byte;
    const char* mnemonic;  // unique, e.g. "pushi.8"; width-suffixed where a family has widths
    const char* family;    // mnemonic without the width suffix, e.g. "pushi"
    OperandKind kind;
    uint8_t size;        // operand bytes: 0, 1, 2 or 4
    const char* symbol;  // operator symbol such as "+=", or null
};

// Every opcode that has a meaning, in byte order.
std::span<const OpcodeInfo> opcode_table();

// Null for a byte that is no opcode (the interpreter reports it as such).
const OpcodeInfo* opcode_info(uint8_t byte);

// By mnemonic or by operator symbol; null when unknown.
const OpcodeInfo* find_opcode(std::string_view mnemonic);

// The member of `family` whose operand has `size` bytes; null when none.
const OpcodeInfo* find_opcode(std::string_view family, uint8_t size);

// Opcode bytes 0x00..0xD4 are the range the interpreter's dispatch covers.
inline constexpr int kOpcodeCount = 0xD5;

}  // namespace tarv
