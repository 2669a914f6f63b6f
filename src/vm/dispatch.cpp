// Command dispatch: the id selects a command row; its arguments are popped
// by the row's signature and the host runs the bound handler. Ids without a
// row are ignored.
#include <array>

#include "vm/command_args.h"
#include "vm/command_set.h"
#include "vm/interpreter.h"
#include "vm/vm_state.h"

namespace tarv {
namespace {

constexpr int32_t kDirectIds = 2048;

// Rows of ids 0..2047 by direct index (built once from the constant rows);
// other ids go through find_command_row.
const std::array<const CommandRow*, kDirectIds>& direct_rows() {
    static const std::array<const CommandRow*, kDirectIds> table = [] {
        std::array<const CommandRow*, kDirectIds> t{};
        for (const CommandRow& row : command_rows()) {
            if (row.id >= 0 && row.id < kDirectIds) t[size_t(row.id)] = &row;
        }
        return t;
    }();
    return table;
}

}  // namespace

void dispatch_command(VmState& vm, ScriptContext& ctx, int32_t id) {
    const CommandRow* row =
        id >= 0 && id < kDirectIds ? direct_rows()[size_t(id)] : find_command_row(id);
    if (!row) {
        vm.host->unknown_command(ctx, id);
        return;
    }
    // Marks the running command for fault reports; handlers that run
    // scripts again (none today) would restore the outer one on return.
    struct Running {
        VmState& vm;
        const CommandRow* row;
        const ScriptContext* ctx;
        ~Running() {
            vm.running_command = row;
            vm.running_context = ctx;
        }
    } restore{vm, vm.running_command, vm.running_context};
    vm.running_command = row;
    vm.running_context = &ctx;
    CommandArgs args(vm);
    if (!read_command_args(vm, ctx, *row, args)) return;
    vm.host->run_command(*row, ctx, args);
}

}  // namespace tarv
