// The encodings the compiler chooses, shared with the decompiler so that it
// writes a statement only where compiling it gives back the same bytes.
#pragma once

#include <cstdint>

namespace tarv::lang {

// Operand bytes of the smallest form that holds `v` (1, 2 or 4); negative
// values take 4.
constexpr int smallest_width(int64_t v) {
    return v >= 0 && v <= 0xFF ? 1 : v >= 0 && v <= 0xFFFF ? 2 : 4;
}

// The opcode byte of a family (its 32-bit base byte) at an operand width.
constexpr uint8_t family_byte(uint8_t base, int width) {
    return uint8_t(base + (width == 1 ? 0x20 : width == 2 ? 0x10 : 0));
}

// A label operand: the smallest form when the label lies at or before the
// instruction (its offset is known when the instruction is laid out), the
// 32-bit form when it lies after.
constexpr int label_width(int64_t target, int64_t at) {
    return target <= at ? smallest_width(target) : 4;
}

}  // namespace tarv::lang
