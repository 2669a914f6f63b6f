// Command dispatch: the id selects a command row; its arguments are popped
// by the row's signature, then the machine runs its own handler (the system
// group) or the host runs the one it bound to the row. Ids without a row are
// ignored.
#include <array>

#include "vm/command_args.h"
#include "vm/command_set.h"
#include "vm/interpreter.h"
#include "vm/system_commands.h"
#include "vm/vm_state.h"

namespace tarv {
namespace {

constexpr int32_t kDirectIds = 2048;

// A command id's row and, for the system group, the machine's handler.
struct IdEntry {
    const CommandRow* row = nullptr;
    VmCommandHandler machine = nullptr;
};

// The entries of ids 0..2047 by direct index (built once from the constant
// rows and the system table); other ids go through find_command_row.
const std::array<IdEntry, kDirectIds>& direct_ids() {
    static const std::array<IdEntry, kDirectIds> table = [] {
        std::array<IdEntry, kDirectIds> t{};
        for (const CommandRow& row : command_rows()) {
            if (row.id >= 0 && row.id < kDirectIds) t[size_t(row.id)].row = &row;
        }
        for (const VmCommandBinding& b : system_commands()) t[size_t(b.id)].machine = b.handler;
        return t;
    }();
    return table;
}

IdEntry find_id(int32_t id) {
    if (id >= 0 && id < kDirectIds) return direct_ids()[size_t(id)];
    return {find_command_row(id), nullptr};
}

}  // namespace

void dispatch_command(VmState& vm, ScriptContext& ctx, int32_t id) {
    const IdEntry entry = find_id(id);
    const CommandRow* row = entry.row;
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
    if (entry.machine) {
        entry.machine(vm, ctx, args);
    } else {
        vm.host->run_command(*row, ctx, args);
    }
}

}  // namespace tarv
