// Array variables to and from array file records.
#include "commands/array_record_values.h"

#include "vm/value.h"
#include "vm/var_store.h"
#include "vm/vm_state.h"

namespace tarv {

ArrayRecord record_of_body(VmState& vm, const VarBody& body) {
    ArrayRecord record;
    record.dim1 = body.dim1;
    record.dim2 = body.dim2;
    record.slots.reserve(body.slots.size());
    for (const Value* v : body.slots) {
        RecordSlot slot;
        if (v && v->type != VT_FRESH) {
            slot.tag = v->type;
            switch (v->type) {
                case VT_INT:
                case VT_REAL:
                case VT_VARIABLE:
                case VT_LABEL:
                case VT_LABEL_DIFF:
                    slot.word = v->u;
                    break;
                case VT_STRING:
                    // The stored size counts the terminating zero.
                    slot.text = vm.pool.text(v);
                    slot.text.push_back('\0');
                    break;
                default:
                    break;
            }
        }
        record.slots.push_back(std::move(slot));
    }
    return record;
}

void empty_body(VmState& vm, VarBody& body) {
    for (Value*& v : body.slots) {
        pool_release(vm, v);
        v = nullptr;
    }
    body.dim1 = 0;
    body.dim2 = 0;
    body.slots.assign(1, nullptr);
    ++vm.var_generation;
}

bool fill_body_from_record(VmState& vm, VarBody& body, const ArrayRecord& record) {
    body.dim1 = record.dim1;
    body.dim2 = record.dim1 < 0 ? record.dim2 : 0;
    body.slots.assign(record.slots.empty() ? 1 : record.slots.size(), nullptr);
    ++vm.var_generation;
    for (size_t k = 0; k < record.slots.size(); ++k) {
        const RecordSlot& slot = record.slots[k];
        // A slot saved without a value comes back without one.
        if (slot.tag == VT_FRESH) continue;
        Value* v = pool_alloc(vm);
        if (!v) return false;
        v->u = 0;
        switch (slot.tag) {
            case VT_INT:
            case VT_REAL:
            case VT_VARIABLE:
            case VT_LABEL:
            case VT_LABEL_DIFF:
                v->type = slot.tag;
                v->u = slot.word;
                break;
            case VT_STRING: {
                v->type = VT_STRING;
                // The text without its terminating zero; a size that counts
                // none (bytes read from a file) keeps every byte.
                std::string_view text = slot.text;
                if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
                vm.pool.text(v).assign(text);
                break;
            }
            default:
                // References and constant texts cannot live on in a file:
                // whatever else was saved comes back as an untyped value.
                v->type = VT_NONE;
                break;
        }
        body.slots[k] = v;
    }
    return true;
}

}  // namespace tarv
