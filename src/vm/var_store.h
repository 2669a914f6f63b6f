// Script variables. Variable ids run 0..2047; each id names a VarBody (a
// scalar, a row or a grid of slots, each slot owning a Value or empty) in a
// VarStore: the machine's one global store or a context's local store.
// Lookup is two array indexings (id -> index -> body).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "vm/value.h"

namespace tarv {

inline constexpr int32_t kVarIds = 2048;

// The translated form remembers the address of a scalar's slot, so `slots`
// is replaced only by resize_body and the array-record loads, which move the
// machine's variable generation on.
struct VarBody {
    int32_t dim1 = 0;  // 0 scalar; > 0 one-dimensional; < 0 two-dimensional, width -dim1
    int32_t dim2 = 0;  // height of a two-dimensional body
    std::vector<Value*> slots = std::vector<Value*>(1, nullptr);
};

struct VarStore {
    VarStore() { index_of.fill(-1); }
    VarStore(const VarStore&) = delete;
    VarStore& operator=(const VarStore&) = delete;

    int32_t count = 0;
    std::array<std::unique_ptr<VarBody>, kVarIds> bodies;
    std::array<int32_t, kVarIds> index_of;

    static bool valid_id(int32_t id) { return id >= 0 && id < kVarIds; }
    VarBody* find(int32_t id) {
        if (!valid_id(id)) return nullptr;
        const int32_t k = index_of[id];
        return k < 0 ? nullptr : bodies[k].get();
    }
    // Appends a new scalar body for id (which must be valid and absent).
    VarBody* create(VmState& vm, int32_t id);
    // Frees every body and releases every value the slots hold.
    void clear(VmState& vm);
    // Calls f(Value*&) for every slot (used when the pool moves).
    template <typename F>
    void for_each_slot(F&& f) {
        for (int32_t k = 0; k < count; ++k) {
            for (Value*& v : bodies[k]->slots) f(v);
        }
    }
};

// Re-dimensions a body as the `dim` command does (a new slot array): n < 0 a grid -n wide and
// m high, n > 0 a row of n, n = 0 a scalar. Elements inside both shapes keep
// their values; the rest are released. False (body unchanged) when the new
// shape is too large to allocate.
bool resize_body(VmState& vm, VarBody& body, int32_t n, int32_t m);

}  // namespace tarv
