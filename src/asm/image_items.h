// An object image cut into what it holds, as the disassembler and the
// decompiler read it: instructions decoded from offset 0, string records
// where push-string operands point (and no other record starts inside
// them), and stray bytes between.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tarv {

struct ImageItem {
    enum Kind { Instr, Record, Byte } kind;
    uint32_t offset;
    uint32_t size;
};

// Items in offset order covering every byte of `img` once.
std::vector<ImageItem> find_image_items(std::span<const uint8_t> img);

}  // namespace tarv
