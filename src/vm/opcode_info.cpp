#include "vm/opcode_info.h"

#include <array>

namespace tarv {
namespace {

using K = OperandKind;

constexpr OpcodeInfo kOpcodes[] = {
    {0x00, "pushi.32", "pushi", K::Int, 4, nullptr},
    {0x01, "pushr", "pushr", K::Real, 4, nullptr},
    {0x02, "pushs.32", "pushs", K::String, 4, nullptr},
    {0x03, "pushl.32", "pushl", K::Label, 4, nullptr},
    {0x05, "cmd.32", "cmd", K::Command, 4, nullptr},
    {0x06, "call.32", "call", K::Label, 4, nullptr},
    {0x07, "pushv.32", "pushv", K::Variable, 4, nullptr},
    {0x08, "pushn", "pushn", K::None, 0, nullptr},
    {0x10, "pushi.16", "pushi", K::Int, 2, nullptr},
    {0x12, "pushs.16", "pushs", K::String, 2, nullptr},
    {0x13, "pushl.16", "pushl", K::Label, 2, nullptr},
    {0x15, "cmd.16", "cmd", K::Command, 2, nullptr},
    {0x16, "call.16", "call", K::Label, 2, nullptr},
    {0x17, "pushv.16", "pushv", K::Variable, 2, nullptr},
    {0x20, "pushi.8", "pushi", K::Int, 1, nullptr},
    {0x22, "pushs.8", "pushs", K::String, 1, nullptr},
    {0x23, "pushl.8", "pushl", K::Label, 1, nullptr},
    {0x25, "cmd.8", "cmd", K::Command, 1, nullptr},
    {0x26, "call.8", "call", K::Label, 1, nullptr},
    {0x27, "pushv.8", "pushv", K::Variable, 1, nullptr},
    {0x80, "eq", "eq", K::None, 0, "=="},
    {0x81, "ne", "ne", K::None, 0, "!="},
    {0x83, "ge", "ge", K::None, 0, ">="},
    {0x84, "le", "le", K::None, 0, "<="},
    {0x85, "shl", "shl", K::None, 0, "<<"},
    {0x86, "shr", "shr", K::None, 0, ">>"},
    {0x87, "land", "land", K::None, 0, "&&"},
    {0x88, "lor", "lor", K::None, 0, "||"},
    {0x89, "add", "add", K::None, 0, "+"},
    {0x8A, "sub", "sub", K::None, 0, "-"},
    {0x8B, "mul", "mul", K::None, 0, "*"},
    {0x8C, "div", "div", K::None, 0, "/"},
    {0x8D, "mod", "mod", K::None, 0, "%"},
    {0x8E, "gt", "gt", K::None, 0, ">"},
    {0x8F, "lt", "lt", K::None, 0, "<"},
    {0x90, "and", "and", K::None, 0, "&"},
    {0x91, "or", "or", K::None, 0, "|"},
    {0x92, "xor", "xor", K::None, 0, "^"},
    {0x93, "nop93", "nop93", K::None, 0, nullptr},
    {0x94, "nop94", "nop94", K::None, 0, nullptr},
    {0x95, "eos", "eos", K::None, 0, nullptr},
    {0x96, "nop96", "nop96", K::None, 0, nullptr},
    {0x97, "set", "set", K::None, 0, "="},
    {0x98, "neg", "neg", K::None, 0, nullptr},
    {0x99, "addset", "addset", K::None, 0, "+="},
    {0x9A, "subset", "subset", K::None, 0, "-="},
    {0x9B, "inc", "inc", K::None, 0, "++"},
    {0x9C, "dec", "dec", K::None, 0, "--"},
    {0x9D, "idiv", "idiv", K::None, 0, "\\"},
    {0xC0, "sglobal", "sglobal", K::None, 0, nullptr},
    {0xC1, "sifgoto", "sifgoto", K::None, 0, nullptr},
    {0xC2, "sgoto", "sgoto", K::None, 0, nullptr},
    {0xC3, "sreturn", "sreturn", K::None, 0, nullptr},
    {0xD0, "pushi0", "pushi0", K::None, 0, nullptr},
    {0xD1, "pushi1", "pushi1", K::None, 0, nullptr},
    {0xD2, "pushi2", "pushi2", K::None, 0, nullptr},
    {0xD3, "pushi3", "pushi3", K::None, 0, nullptr},
    {0xD4, "pushi4", "pushi4", K::None, 0, nullptr},
};

// Byte -> row, built at compile time.
constexpr std::array<int16_t, 256> make_index() {
    std::array<int16_t, 256> index{};
    for (auto& i : index) i = -1;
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
    const int16_t i = kIndex[byte];
    return i < 0 ? nullptr : &kOpcodes[i];
}

const OpcodeInfo* find_opcode(std::string_view mnemonic) {
    for (const OpcodeInfo& op : kOpcodes) {
        if (mnemonic == op.mnemonic || (op.symbol && mnemonic == op.symbol)) return &op;
    }
    return nullptr;
}

const OpcodeInfo* find_opcode(std::string_view family, uint8_t size) {
    for (const OpcodeInfo& op : kOpcodes) {
        if (family == op.family && op.size == size) return &op;
    }
    return nullptr;
}

}  // namespace tarv
