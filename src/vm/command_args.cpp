#include "vm/command_args.h"

#include "vm/args.h"
#include "vm/command_set.h"
#include "vm/context.h"
#include "vm/stack_args.h"
#include "vm/value.h"
#include "vm/vm_state.h"

namespace tarv {

CommandArgs::~CommandArgs() {
    for (int k = 0; k < count_; ++k) pool_release(vm_, entries_[size_t(k)].value);
}

void CommandArgs::release(int k) {
    pool_release(vm_, take_value(k));
}

int32_t CommandArgs::type(int k) const {
    const Value* v = value(k);
    return v ? v->type : VT_NONE;
}

Value* CommandArgs::take_value(int k) {
    Value* v = entries_[size_t(k)].value;
    entries_[size_t(k)].value = nullptr;
    return v;
}

bool read_command_args(VmState& vm, ScriptContext& ctx, const CommandRow& row, CommandArgs& args) {
    if (row.pops_own_args()) return true;
    int n = 0;
    while (row.signature[n] != '\0') ++n;
    args.count_ = n;
    // Every argument is popped even after one has failed. A failed read has
    // already stopped the script with its fatal report; the arguments after
    // it are dropped unread, as reading them would repeat that report (an
    // empty stack fails every read).
    bool ok = true;
    for (int k = n - 1; k >= 0; --k) {
        CommandArgs::Entry& e = args.entries_[size_t(k)];
        e = CommandArgs::Entry{0, 0.0f, nullptr, nullptr, SlotLoc{}};
        if (!ok) {
            Value* rest = nullptr;
            if (pop_raw(ctx, rest)) pool_release(vm, rest);
            continue;
        }
        bool failed = false;
        switch (row.signature[k]) {
            case 'i':
                e.i = ngetint_checked(vm, ctx, failed);
                break;
            case 'r':
                e.f = ngetreal_checked(vm, ctx, failed);
                break;
            case 'v':
                e.value = ngetvar_checked(vm, ctx, true, failed);
                break;
            case 's': {
                if (args.texts_.empty()) args.texts_.resize(size_t(n));
                Value* v = ngetvar_checked(vm, ctx, true, failed);
                if (!failed) {
                    if (auto t = value_text(vm, v)) args.texts_[size_t(k)] = std::string(*t);
                }
                pool_release(vm, v);
                break;
            }
            case 'b':
                e.body = ngetbody(vm, ctx);
                failed = e.body == nullptr;
                break;
            case 'l':
                e.slot = assign_slot(vm, ctx, &failed);
                break;
            default:
                failed = true;  // not reached: the rows are checked by the tests
                break;
        }
        ok = ok && !failed;
    }
    return ok;
}

}  // namespace tarv
