/*
 * Holds the single opcode table and the lookups over it. make_index turns kOpcodes, at compile
 * time, into a 256-entry array from byte to row, so opcode_info is one array read. The name
 * lookups scan the table in order instead. command_offset works backward from a pc to recover the
 * command instruction that just ran. It tries the one-byte forms first, then the 8-, 16- and
 * 32-bit cmd forms.
 */
#include "vm/opcode_info.h"

#include <array>

#include "vm/object_cache.h"

namespace tarv {
namespace {

using K = OperandKind;
namespace op = opcode;

// Each row gives the byte, mnemonic, family, operand kind, operand size in bytes and operator
// symbol; the one-byte command rows add the command id. Width forms sit at base, base + 0x10 and
// base + 0x20, so pushi.32 is 0x00, pushi.16 is 0x10 and pushi.8 is 0x20. pushr has only a 4-byte
// form and pushn has no operand.
constexpr OpcodeInfo kOpcodes[] = {
    {op::kPushInt, "pushi.32", "pushi", K::Int, 4, nullptr},
    {op::kPushReal, "pushr", "pushr", K::Real, 4, nullptr},
    {op::kPushString, "pushs.32", "pushs", K::String, 4, nullptr},
    {op::kPushLabel, "pushl.32", "pushl", K::Label, 4, nullptr},
    {op::kCommand, "cmd.32", "cmd", K::Command, 4, nullptr},
    {op::kCall, "call.32", "call", K::Label, 4, nullptr},
    {op::kPushVariable, "pushv.32", "pushv", K::Variable, 4, nullptr},
    {op::kPushNone, "pushn", "pushn", K::None, 0, nullptr},
    {op::kPushInt + op::kWidth16, "pushi.16", "pushi", K::Int, 2, nullptr},
    {op::kPushString + op::kWidth16, "pushs.16", "pushs", K::String, 2, nullptr},
    {op::kPushLabel + op::kWidth16, "pushl.16", "pushl", K::Label, 2, nullptr},
    {op::kCommand + op::kWidth16, "cmd.16", "cmd", K::Command, 2, nullptr},
    {op::kCall + op::kWidth16, "call.16", "call", K::Label, 2, nullptr},
    {op::kPushVariable + op::kWidth16, "pushv.16", "pushv", K::Variable, 2, nullptr},
    {op::kPushInt + op::kWidth8, "pushi.8", "pushi", K::Int, 1, nullptr},
    {op::kPushString + op::kWidth8, "pushs.8", "pushs", K::String, 1, nullptr},
    {op::kPushLabel + op::kWidth8, "pushl.8", "pushl", K::Label, 1, nullptr},
    {op::kCommand + op::kWidth8, "cmd.8", "cmd", K::Command, 1, nullptr},
    {op::kCall + op::kWidth8, "call.8", "call", K::Label, 1, nullptr},
    {op::kPushVariable + op::kWidth8, "pushv.8", "pushv", K::Variable, 1, nullptr},
    {op::kOperatorFirst + kOpEq, "eq", "eq", K::None, 0, "=="},
    {op::kOperatorFirst + kOpNe, "ne", "ne", K::None, 0, "!="},
    {op::kOperatorFirst + kOpGe, "ge", "ge", K::None, 0, ">="},
    {op::kOperatorFirst + kOpLe, "le", "le", K::None, 0, "<="},
    {op::kOperatorFirst + kOpShl, "shl", "shl", K::None, 0, "<<"},
    {op::kOperatorFirst + kOpShr, "shr", "shr", K::None, 0, ">>"},
    {op::kOperatorFirst + kOpLogicalAnd, "land", "land", K::None, 0, "&&"},
    {op::kOperatorFirst + kOpLogicalOr, "lor", "lor", K::None, 0, "||"},
    {op::kOperatorFirst + kOpAdd, "add", "add", K::None, 0, "+"},
    {op::kOperatorFirst + kOpSub, "sub", "sub", K::None, 0, "-"},
    {op::kOperatorFirst + kOpMul, "mul", "mul", K::None, 0, "*"},
    {op::kOperatorFirst + kOpDiv, "div", "div", K::None, 0, "/"},
    {op::kOperatorFirst + kOpMod, "mod", "mod", K::None, 0, "%"},
    {op::kOperatorFirst + kOpGt, "gt", "gt", K::None, 0, ">"},
    {op::kOperatorFirst + kOpLt, "lt", "lt", K::None, 0, "<"},
    {op::kOperatorFirst + kOpAnd, "and", "and", K::None, 0, "&"},
    {op::kOperatorFirst + kOpOr, "or", "or", K::None, 0, "|"},
    {op::kOperatorFirst + kOpXor, "xor", "xor", K::None, 0, "^"},
    {op::kOperatorFirst + kOpNop93, "nop93", "nop93", K::None, 0, nullptr},
    {op::kOperatorFirst + kOpNop94, "nop94", "nop94", K::None, 0, nullptr},
    {op::kOperatorFirst + kOpEndStatement, "eos", "eos", K::None, 0, nullptr},
    {op::kOperatorFirst + kOpNop96, "nop96", "nop96", K::None, 0, nullptr},
    {op::kOperatorFirst + kOpSet, "set", "set", K::None, 0, "="},
    {op::kOperatorFirst + kOpNeg, "neg", "neg", K::None, 0, nullptr},
    {op::kOperatorFirst + kOpAddSet, "addset", "addset", K::None, 0, "+="},
    {op::kOperatorFirst + kOpSubSet, "subset", "subset", K::None, 0, "-="},
    {op::kOperatorFirst + kOpInc, "inc", "inc", K::None, 0, "++"},
    {op::kOperatorFirst + kOpDec, "dec", "dec", K::None, 0, "--"},
    {op::kOperatorFirst + kOpIntDiv, "idiv", "idiv", K::None, 0, "\\"},
    {op::kShortGlobal, "sglobal", "sglobal", K::None, 0, nullptr, kShortCommandIds[0]},
    {op::kShortIfGoto, "sifgoto", "sifgoto", K::None, 0, nullptr, kShortCommandIds[1]},
    {op::kShortGoto, "sgoto", "sgoto", K::None, 0, nullptr, kShortCommandIds[2]},
    {op::kShortReturn, "sreturn", "sreturn", K::None, 0, nullptr, kShortCommandIds[3]},
    {op::kPushSmall, "pushi0", "pushi0", K::None, 0, nullptr},
    {op::kPushSmall + 1, "pushi1", "pushi1", K::None, 0, nullptr},
    {op::kPushSmall + 2, "pushi2", "pushi2", K::None, 0, nullptr},
    {op::kPushSmall + 3, "pushi3", "pushi3", K::None, 0, nullptr},
    {op::kPushSmall + 4, "pushi4", "pushi4", K::None, 0, nullptr},
};

// Byte -> row, built at compile time.
constexpr std::array<int16_t, 256> make_index() {
    // -1 marks a byte with no row, which opcode_info maps to null.
    std::array<int16_t, 256> index{};
    for (auto& i : index) i = -1;
    // A later row with the same byte would replace an earlier one, but each row here has its own
    // byte.
    for (size_t i = 0; i < std::size(kOpcodes); ++i)
        index[kOpcodes[i].byte] = static_cast<int16_t>(i);
    return index;
}

constexpr std::array<int16_t, 256> kIndex = make_index();

}  // namespace

std::span<const OpcodeInfo> opcode_table() {
    return kOpcodes;
}

const OpcodeInfo* opcode_info(uint8_t byte) {
    // byte can only index the 256 entries, so every byte value is in range.
    const int16_t i = kIndex[byte];
    return i < 0 ? nullptr : &kOpcodes[i];
}

const OpcodeInfo* find_opcode(std::string_view mnemonic) {
    // Linear scan in table order, where the first hit wins. It matches either the unique mnemonic
    // or an operator symbol, so "+=" and "addset" both give byte 0x99. A bare family such as
    // "pushi" matches nothing, because those mnemonics carry a width suffix, but "pushr" and
    // operator names do match.
    for (const OpcodeInfo& op : kOpcodes) {
        if (mnemonic == op.mnemonic || (op.symbol && mnemonic == op.symbol)) return &op;
    }
    return nullptr;
}

const OpcodeInfo* find_opcode(std::string_view family, uint8_t size) {
    // For example, ("pushi", 2) gives pushi.16 and ("call", 1) gives call.8. ("pushr", 2) finds
    // nothing, because pushr has only the 4-byte form.
    for (const OpcodeInfo& op : kOpcodes) {
        if (family == op.family && op.size == size) return &op;
    }
    return nullptr;
}

int32_t command_offset(const CodeImage& code, int32_t pc_after, int32_t id) {
    // pc_after must lie in 1..size so that the byte before it exists.
    if (!code.data || pc_after <= 0 || pc_after > code.size) return -1;
    const uint8_t* p = code.data;
    // A one-byte form matches when the byte just before pc_after is that opcode and
    // short_command_id maps it to id.
    for (uint8_t b = opcode::kShortGlobal; b <= opcode::kShortReturn; ++b) {
        if (p[pc_after - 1] == b && short_command_id(b) == id) return pc_after - 1;
    }
    struct Form {
        uint8_t opcode;
        int width;
    };
    const Form forms[] = {{opcode::kCommand + opcode::kWidth8, 1},
                          {opcode::kCommand + opcode::kWidth16, 2},
                          {opcode::kCommand, 4}};
    for (const Form& f : forms) {
        // The instruction would start one opcode byte plus `width` operand bytes before pc_after.
        // Each width is tried on its own, and the first match wins.
        const int32_t at = pc_after - 1 - f.width;
        if (at < 0 || p[at] != f.opcode) continue;
        uint32_t operand = 0;
        // Operands are little-endian: reading from the last byte down leaves the byte after the
        // opcode lowest, so the 16-bit bytes 0x34 0x12 give 0x1234. The narrow forms zero-extend,
        // so a negative id can only match the 32-bit form.
        for (int k = f.width - 1; k >= 0; --k) operand = operand << 8 | p[at + 1 + k];
        if (int32_t(operand) == id) return at;
    }
    return -1;
}

}  // namespace tarv
