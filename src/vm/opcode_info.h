// The opcode set of script object files in one table: each opcode's byte, its
// assembly mnemonic, the kind and width of its immediate operand and, for the
// one-byte command forms, the command they stand for; with named constants
// for the opcode bytes and the operators. The assembler, the disassembler
// and the interpreter all read it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "vm/command_set.h"

namespace tarv {

struct CodeImage;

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

// Opcode bytes. A family with three operand widths has its 32-bit form at
// the base byte, the 16-bit form at base + kWidth16, the 8-bit at base + kWidth8.
namespace opcode {
inline constexpr uint8_t kPushInt = 0x00;
inline constexpr uint8_t kPushReal = 0x01;
inline constexpr uint8_t kPushString = 0x02;
inline constexpr uint8_t kPushLabel = 0x03;
inline constexpr uint8_t kCommand = 0x05;
inline constexpr uint8_t kCall = 0x06;
inline constexpr uint8_t kPushVariable = 0x07;
inline constexpr uint8_t kPushNone = 0x08;
inline constexpr uint8_t kWidth16 = 0x10;
inline constexpr uint8_t kWidth8 = 0x20;
inline constexpr uint8_t kOperatorFirst = 0x80;  // operators run 0x80..0xBF
inline constexpr uint8_t kOperatorLast = 0xBF;
inline constexpr uint8_t kShortGlobal = 0xC0;  // one-byte command forms, 0xC0..0xC3
inline constexpr uint8_t kShortIfGoto = 0xC1;
inline constexpr uint8_t kShortGoto = 0xC2;
inline constexpr uint8_t kShortReturn = 0xC3;
inline constexpr uint8_t kPushSmall = 0xD0;  // 0xD0..0xD4 push 0..4
inline constexpr uint8_t kPushSmallLast = 0xD4;
}  // namespace opcode

// Operators by their number: the opcode minus 0x80. Numbers without a name
// have no operator and are reported when run.
enum Operator : int {
    kOpEq = 0x00,
    kOpNe = 0x01,
    kOpGe = 0x03,
    kOpLe = 0x04,
    kOpShl = 0x05,
    kOpShr = 0x06,
    kOpLogicalAnd = 0x07,
    kOpLogicalOr = 0x08,
    kOpAdd = 0x09,
    kOpSub = 0x0A,
    kOpMul = 0x0B,
    kOpDiv = 0x0C,
    kOpMod = 0x0D,
    kOpGt = 0x0E,
    kOpLt = 0x0F,
    kOpAnd = 0x10,
    kOpOr = 0x11,
    kOpXor = 0x12,
    kOpNop93 = 0x13,
    kOpNop94 = 0x14,
    kOpEndStatement = 0x15,
    kOpNop96 = 0x16,
    kOpSet = 0x17,
    kOpNeg = 0x18,
    kOpAddSet = 0x19,
    kOpSubSet = 0x1A,
    kOpInc = 0x1B,
    kOpDec = 0x1C,
    kOpIntDiv = 0x1D,
};

struct OpcodeInfo {
    uint8_t byte;
    const char* mnemonic;  // unique, e.g. "pushi.8"; width-suffixed where a family has widths
    const char* family;    // mnemonic without the width suffix, e.g. "pushi"
    OperandKind kind;
    uint8_t size;          // operand bytes: 0, 1, 2 or 4
    const char* symbol;    // operator symbol such as "+=", or null
    int32_t command = -1;  // the command a one-byte command form runs, or -1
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

// The command each one-byte command form (0xC0..0xC3) runs; the opcode
// table's rows for them say the same.
inline constexpr int32_t kShortCommandIds[4] = {command_id::kGlobal, command_id::kIfGoto,
                                                command_id::kGoto, command_id::kReturn};
constexpr int32_t short_command_id(uint8_t byte) {
    return kShortCommandIds[byte - opcode::kShortGlobal];
}

// The offset of the command instruction that ends just before `pc_after`
// and names `id` (the offset `tarvkit dis` prints for that line), or -1
// when the bytes there are no such instruction.
int32_t command_offset(const CodeImage& code, int32_t pc_after, int32_t id);

}  // namespace tarv
