// The assembler's check of command arguments: it follows what the code
// leaves on the value stack, along every way the code can run from the
// start of the script and through the jumps to its labels, and finds a
// command written with its arguments (`NAME a, b, ...`) that gets more or
// fewer than it takes. It reports only what holds on every way: where the
// stack cannot be known (after a call, a command that pops its own
// arguments, a label reached from code it cannot follow) it says nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "asm/assembler.h"

namespace tarv {

// What a push leaves on the stack, as far as the count is concerned: a
// variable may take array indices from below it when it is read, and a
// label or an untyped value can never be such an index.
enum class StackValue : uint8_t { Plain, Variable, Label, None };

struct StackStep {
    enum class Kind : uint8_t {
        Push,      // one value, after `pops` values a string's embeds take
        Operator,  // `op` is the operator's number (opcode minus 0x80)
        Command,   // `command` is the id; `own_args` operands on its line
        Call,      // a subroutine call: what it leaves is not known
        Label,     // `label` is the label's number
        Opaque,    // anything the check does not follow (data, a faulty line)
    };
    Kind kind = Kind::Opaque;
    int line = 0;
    StackValue value = StackValue::Plain;
    int label = -1;  // Push of exactly one label, Label: the label's number
    int pops = 0;
    uint8_t op = 0;
    int32_t command = 0;
    int own_args = 0;
};

struct StackProgram {
    std::vector<StackStep> steps;
    // Per label: also reached in ways the check does not follow (a call, a
    // data word, an expression, a label pushed for anything but a jump).
    std::vector<bool> escapes;
    // A jump may land where no label is (a number or an expression pushed
    // as a label): only what each line says on its own is checked then.
    bool computed_targets = false;
};

// The errors, at most one per line; commands without a shape are followed
// as opaque.
std::vector<AsmMessage> check_command_arguments(const StackProgram& program,
                                                const CommandNames& commands);

}  // namespace tarv
