// The reference step loop, in phases: fetch and decode (one switch on the
// opcode byte), pushes, operators, subroutine calls and returns, and
// commands; the translated form (translated_step.cpp) is its fast twin. The
// pc lives in a local while pushes and operators run; it is written back to
// the image only for commands, calls and faults, so faults that operators
// report show the offset at which the step began (the fault itself names
// the operator: VmState::instruction_at).
#include "vm/interpreter.h"

#include <array>

#include "common/sjis.h"
#include "vm/args.h"
#include "vm/command_set.h"
#include "vm/debug_hook.h"
#include "vm/message_format.h"
#include "vm/opcode_info.h"
#include "vm/step_ops.h"
#include "vm/translation.h"
#include "vm/value.h"
#include "vm/var_store.h"
#include "vm/vm_state.h"

namespace tarv {
using namespace step_ops;

void return_from_call(VmState& vm, ScriptContext& ctx) {
    leave_call(vm, ctx);
}

// Reads the operand of width W into `operand` or leaves run_step through
// outside_image (the fault names the opcode's offset `at`).
#define TARV_OPERAND(W) \
    if (!read_operand<W>(code, size, pc, operand)) return outside_image(vm, ctx, at)
#define TARV_FAMILY_OPERAND() \
    if (!read_family_operand(opcode, code, size, pc, operand)) return outside_image(vm, ctx, at)

int run_step(VmState& vm, ScriptContext& ctx) {
    return vm.translated ? run_step_translated(vm, ctx) : run_step_direct(vm, ctx);
}

int run_step_direct(VmState& vm, ScriptContext& ctx) {
    const int32_t& quit = *vm.quit_flag;
    if (quit) return ctx.ended;
    return continue_step_direct(vm, ctx, ctx.code.pc);
}

namespace {

// The reference step loop; the watched form tells the attached debugger of
// each instruction before it runs.
template <bool Watched>
int direct_loop(VmState& vm, ScriptContext& ctx, int32_t pc) {
    const int32_t& quit = *vm.quit_flag;
    const uint8_t* const code = ctx.code.data;
    const int32_t size = ctx.code.size;
    if (!code) return outside_image(vm, ctx, pc);
    // One switch on the opcode byte: the opcode's family and operand width
    // are known in each case, so an opcode costs a single dispatch. Pushes
    // and operators continue the step; a command or a call ends it.
    for (;;) {
        if (pc < 0 || pc >= size) return outside_image(vm, ctx, pc);
        if constexpr (Watched) {
            // The debugger may detach itself while the step runs.
            if (vm.debug) vm.debug->before_instruction(vm, ctx, pc);
            if (quit) return ctx.ended;
        }
        const int32_t at = pc;
        const uint8_t opcode = code[pc++];
        uint32_t operand = 0;
        switch (opcode) {
            case opcode::kPushInt:
                TARV_OPERAND(4);
                push_cell(vm, ctx, VT_INT, operand, at);
                break;
            case opcode::kPushInt + opcode::kWidth16:
                TARV_OPERAND(2);
                push_cell(vm, ctx, VT_INT, operand, at);
                break;
            case opcode::kPushInt + opcode::kWidth8:
                TARV_OPERAND(1);
                push_cell(vm, ctx, VT_INT, operand, at);
                break;
            case opcode::kPushSmall:
            case opcode::kPushSmall + 1:
            case opcode::kPushSmall + 2:
            case opcode::kPushSmall + 3:
            case opcode::kPushSmallLast:
                push_cell(vm, ctx, VT_INT, uint32_t(opcode - opcode::kPushSmall), at);
                break;
            case opcode::kPushReal:
                TARV_OPERAND(4);
                push_cell(vm, ctx, VT_REAL, operand, at);
                break;
            case opcode::kPushLabel:
                TARV_OPERAND(4);
                push_cell(vm, ctx, VT_LABEL, operand, at);
                break;
            case opcode::kPushLabel + opcode::kWidth16:
                TARV_OPERAND(2);
                push_cell(vm, ctx, VT_LABEL, operand, at);
                break;
            case opcode::kPushLabel + opcode::kWidth8:
                TARV_OPERAND(1);
                push_cell(vm, ctx, VT_LABEL, operand, at);
                break;
            case opcode::kPushVariable:
                TARV_OPERAND(4);
                push_cell(vm, ctx, VT_VARIABLE, operand, at);
                break;
            case opcode::kPushVariable + opcode::kWidth16:
                TARV_OPERAND(2);
                push_cell(vm, ctx, VT_VARIABLE, operand, at);
                break;
            case opcode::kPushVariable + opcode::kWidth8:
                TARV_OPERAND(1);
                push_cell(vm, ctx, VT_VARIABLE, operand, at);
                break;
            case opcode::kPushNone:
                push_cell(vm, ctx, VT_NONE, 0, at);
                break;
            case opcode::kPushString:
            case opcode::kPushString + opcode::kWidth16:
            case opcode::kPushString + opcode::kWidth8:
                TARV_FAMILY_OPERAND();
                push_text(vm, ctx, expand_pushed_string(vm, ctx, int32_t(operand), at), at);
                break;
            case opcode::kCommand:
            case opcode::kCommand + opcode::kWidth16:
            case opcode::kCommand + opcode::kWidth8:
                TARV_FAMILY_OPERAND();
                ctx.code.pc = pc;
                command(vm, ctx, int32_t(operand));
                return ctx.ended;
            case opcode::kShortGlobal:
            case opcode::kShortIfGoto:
            case opcode::kShortGoto:
            case opcode::kShortReturn:
                ctx.code.pc = pc;
                command(vm, ctx, short_command_id(opcode));
                return ctx.ended;
            case opcode::kCall:
                TARV_OPERAND(4);
                return subroutine_call(vm, ctx, at + 1, pc, int32_t(operand));
            case opcode::kCall + opcode::kWidth16:
                TARV_OPERAND(2);
                return subroutine_call(vm, ctx, at + 1, pc, int32_t(operand));
            case opcode::kCall + opcode::kWidth8:
                TARV_OPERAND(1);
                return subroutine_call(vm, ctx, at + 1, pc, int32_t(operand));
            default:
                if (opcode >= opcode::kOperatorFirst && opcode <= opcode::kOperatorLast) {
                    operate(vm, ctx, opcode - opcode::kOperatorFirst, at);
                    break;
                }
                return invalid_opcode(vm, ctx, at, pc, opcode);
        }
        if (quit) return ctx.ended;
    }
}
#undef TARV_OPERAND
#undef TARV_FAMILY_OPERAND

}  // namespace

int continue_step_direct(VmState& vm, ScriptContext& ctx, int32_t pc) {
    return direct_loop<false>(vm, ctx, pc);
}

int run_step_watched(VmState& vm, ScriptContext& ctx) {
    if (*vm.quit_flag) return ctx.ended;
    if (!vm.debug) return direct_loop<false>(vm, ctx, ctx.code.pc);
    return direct_loop<true>(vm, ctx, ctx.code.pc);
}

}  // namespace tarv
