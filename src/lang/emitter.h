// Lays the syntax tree out as an object image: code in source order, every
// operand in its smallest form where its value is known at that point
// (labels after the instruction take the 32-bit form), string literals
// pooled once each after all code in the order of their first use. Notes
// for the line table which source line each piece of code came from.
#pragma once

#include <cstdint>
#include <vector>

#include "lang/ast.h"
#include "lang/parser.h"
#include "vm/line_table.h"

namespace tarv::lang {

struct EmitResult {
    std::vector<uint8_t> image;
    std::vector<LineTable::Row> rows;
    std::vector<LineTable::Name> labels;  // the source's labels and their offsets
};

// Errors (unknown or doubly defined labels, operands that do not fit, a
// break outside a loop) go to state.errors.
EmitResult emit_program(const Block& program, ParseState& state);

}  // namespace tarv::lang
