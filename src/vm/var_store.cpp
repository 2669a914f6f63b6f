#include "vm/var_store.h"

#include <new>

#include "vm/vm_state.h"

namespace tarv {

VarBody* VarStore::create(VmState& vm, int32_t id) {
    if (!valid_id(id) || index_of[size_t(id)] >= 0 || count >= kVarIds) return nullptr;
    ++vm.var_generation;  // the id may now find this body instead of a global one
    bodies[size_t(count)] = std::make_unique<VarBody>();
    index_of[size_t(id)] = count;
    return bodies[size_t(count++)].get();
}

void VarStore::clear(VmState& vm) {
    for (int32_t k = 0; k < count; ++k) {
        for (Value* v : bodies[size_t(k)]->slots) pool_release(vm, v);
        bodies[size_t(k)].reset();
    }
    count = 0;
    index_of.fill(-1);
    ++vm.var_generation;
}

bool resize_body(VmState& vm, VarBody& body, int32_t n, int32_t m) {
    int64_t width, height;
    if (n < 0) {
        width = -int64_t(n);
        height = m > 0 ? m : 0;
    } else {
        width = n == 0 ? 1 : n;
        height = 1;
    }
    int64_t old_width, old_height;
    if (body.dim1 == 0) {
        old_width = 1, old_height = 1;
    } else if (body.dim1 > 0) {
        old_width = body.dim1, old_height = 1;
    } else {
        old_width = -int64_t(body.dim1), old_height = body.dim2 > 0 ? body.dim2 : 0;
    }
    // The old slot array may be shorter than its shape says only if it was
    // never allocated; index it through its real size to stay safe.
    const int64_t count = width * height;
    if (count > int64_t(INT32_MAX) / 2) return false;
    std::vector<Value*> slots;
    try {
        slots.assign(size_t(count), nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int64_t y = 0; y < height && y < old_height; ++y) {
        for (int64_t x = 0; x < width && x < old_width; ++x) {
            const size_t from = size_t(y * old_width + x);
            if (from >= body.slots.size()) continue;
            slots[size_t(y * width + x)] = body.slots[from];
            body.slots[from] = nullptr;
        }
    }
    for (Value* v : body.slots) pool_release(vm, v);
    body.slots = std::move(slots);
    ++vm.var_generation;
    body.dim1 = n;
    body.dim2 = n < 0 ? m : 0;
    return true;
}

}  // namespace tarv
