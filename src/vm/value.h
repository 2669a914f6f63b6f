// Script values: the 8-byte tagged cell, its type tags, and the fixed pool
// that hands cells out through an index free list (last released, first
// reused; allocation and release are constant time).
//
// A cell's payload is 32 bits. The parts that do not fit there live beside
// the cell, indexed by the cell's index: the text of a VT_STRING value (its
// `StringBody`) and the target of a VT_REFERENCE value (a `SlotRef`).
// A string's size counts the terminating zero: size = text bytes + 1. The
// text may hold zero bytes; most uses read it up to the first zero.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

struct VmState;

enum ValueType : int32_t {
    VT_FRESH = -1,
    VT_NONE = 0,
    VT_INT = 1,
    VT_REAL = 2,
    VT_STRING = 3,
    VT_VARIABLE = 4,
    VT_REFERENCE = 5,
    VT_LABEL = 6,
    VT_CONST_STRING = 7,
    VT_LABEL_DIFF = 8,
    VT_REFERENCE_ALT = 9,
};

struct Value {
    int32_t type;
    union {
        int32_t i;  // VT_INT, VT_VARIABLE (id), VT_LABEL, VT_LABEL_DIFF
        float f;    // VT_REAL
        uint32_t u;
    };
};
static_assert(sizeof(Value) == 8);

// Where a VT_REFERENCE points: slot `slot` of variable `id` in the global
// store (ctx == -1) or in the local store of context slot `ctx`. Resolved
// afresh on every use, so a reference to a slot that has gone (a resized
// array, a destroyed context) reads as nothing instead of dangling.
struct SlotRef {
    int32_t ctx = -1;
    int32_t id = 0;
    int32_t slot = 0;
    bool operator==(const SlotRef&) const = default;
};

// The printed name of a tag ("整数", "型なし（無意味数）", ...), Shift_JIS.
std::string value_type_name(int32_t tag);

inline constexpr int32_t kDefaultPoolCapacity = 32768;
// Largest pool a script or the settings may ask for (about 60 bytes a cell);
// beyond it the request fails like an allocation failure instead of
// exhausting the machine.
inline constexpr int32_t kMaxPoolCapacity = 1 << 22;

class ValuePool {
  public:
    // Builds a pool of n cells: every tag -1, cells chained in ascending
    // order. False (and no pool) when the memory cannot be had or n is
    // over kMaxPoolCapacity.
    bool build(int32_t n);
    // Rebuilds with n cells keeping every value that is handed out at its
    // index; `remap` is called with (old base, new base) so that holders of
    // Value pointers can move them. False, pool unchanged, when a live cell
    // would not fit or the memory cannot be had.
    template <typename Remap>
    bool rebuild_keeping(int32_t n, Remap&& remap);

    // The head of the free list, or null when the pool is exhausted
    // (no message; see pool_alloc). Old contents are left in the cell.
    Value* alloc() {
        if (top_ == 0) return nullptr;
        ++live_;
        if (--top_ < low_) low_ = top_;
        return &cells_[free_[size_t(top_)]];
    }
    // Puts the cell in front of the free list; drops a string's text.
    void release(Value* v) {
        const int32_t idx = static_cast<int32_t>(v - cells_.get());
        if (v->type == VT_STRING) drop_text(idx);
        free_[size_t(top_++)] = idx;
        --live_;
    }
    // N allocations at once (the caller has checked free_count() >= N): the
    // same cells, in the same order, as N calls of alloc().
    template <int N>
    void alloc_n(Value* (&out)[N]) {
        const int32_t t = top_;
        for (int k = 0; k < N; ++k) out[k] = &cells_[free_[size_t(t - 1 - k)]];
        top_ = t - N;
        if (top_ < low_) low_ = top_;
        live_ += N;
    }
    // Releases of cells that hold no string, in order, at once.
    template <int N>
    void release_plain_n(Value* const (&cells)[N]) {
        int32_t t = top_;
        for (int k = 0; k < N; ++k)
            free_[size_t(t++)] = static_cast<int32_t>(cells[k] - cells_.get());
        top_ = t;
        live_ -= N;
    }
    int32_t free_count() const { return top_; }
    // The free stack itself, for code that replays a fixed run of
    // allocations and releases as its net effect: entries [0, free_count())
    // are free, the last one is handed out next. `give_back(n)` accounts for
    // n more free entries (n < 0: fewer) written on top.
    int32_t* free_stack() { return free_.data(); }
    Value* cells() { return cells_.get(); }
    void give_back(int32_t n) {
        top_ += n;
        live_ -= n;
        if (top_ < low_) low_ = top_;
    }
    // The lowest free count since the pool was built. The entries below it
    // have not moved since, and name the cells never handed out; every other
    // cell has been. Code that replays allocations and releases on the free
    // stack without going below it changes nothing that can be seen of the
    // cells it takes and gives back, so it need not write them.
    int32_t low_water() const { return low_; }

    int32_t capacity() const { return capacity_; }
    int32_t live() const { return live_; }
    int32_t index_of(const Value* v) const { return static_cast<int32_t>(v - cells_.get()); }
    bool owns(const Value* v) const { return v >= cells_.get() && v < cells_.get() + capacity_; }
    Value* cell(int32_t idx) { return &cells_[idx]; }
    // Number of cells handed out at least once (every cell is given a type,
    // never VT_FRESH, when it is handed out, so these are the cells whose tag
    // is not -1).
    int32_t used_count() const { return capacity_ - low_; }
    // Head of the free list (-1 when none); for tests and diagnostics.
    int32_t free_head() const { return top_ > 0 ? free_[size_t(top_ - 1)] : -1; }
    // The free cells in the order they would be handed out.
    std::vector<int32_t> free_list() const {
        return std::vector<int32_t>(free_.rbegin() + (capacity_ - top_), free_.rend());
    }

    // The text of a VT_STRING cell (size - 1 bytes; the zero is implied).
    std::string& text(const Value* v) { return texts_[index_of(v)]; }
    // That text up to its first zero byte. Most texts are short: scanning
    // them here costs less than a call.
    std::string_view text_view(const Value* v) const {
        const std::string& t = texts_[size_t(index_of(v))];
        const char* const p = t.data();
        const size_t n = t.size();
        if (n > 32) return std::string_view(p);
        for (size_t i = 0; i < n; ++i) {
            if (p[i] == 0) return std::string_view(p, i);
        }
        return std::string_view(p, n);
    }
    SlotRef& ref(const Value* v) { return refs_[index_of(v)]; }

  private:
    // Small buffers are kept for reuse; large ones are given back.
    void drop_text(int32_t idx) {
        std::string& t = texts_[size_t(idx)];
        if (t.capacity() > 256) {
            free_text(t);
        } else {
            t.clear();
        }
    }
    static void free_text(std::string& t);

    std::unique_ptr<Value[]> cells_;
    int32_t capacity_ = 0;
    int32_t live_ = 0;
    // The free list as a stack of cell indices: free_[top_ - 1] is handed
    // out next and a released cell goes on top (last released, first
    // reused). Reads of the next few free cells do not depend on each other.
    std::vector<int32_t> free_;  // capacity entries, the first top_ in use
    int32_t top_ = 0;
    int32_t low_ = 0;  // see low_water()
    std::vector<std::string> texts_;
    std::vector<SlotRef> refs_;
};

// A cell from the machine's pool; when the pool is exhausted shows the
// "変数使用数が最大値を超えました" warning box and returns null.
Value* pool_alloc(VmState& vm);
// Null-safe release.
void pool_release(VmState& vm, Value* v);
// A new cell holding a copy (strings and references copied deeply); null
// when the pool is exhausted or v is null.
Value* value_copy(VmState& vm, const Value* v);

Value* make_int(VmState& vm, int32_t v);
Value* make_real(VmState& vm, float v);
Value* make_string(VmState& vm, std::string_view bytes);

// The text of a string value up to its first zero byte.
std::string_view string_text(VmState& vm, const Value* v);

// The printed form of a value as error messages and string expansion show
// it (at most 2047 bytes). `v` null stands for an empty slot.
std::string format_value(VmState& vm, const Value* v, int32_t id);
// With a field width; empty for no value and for tags other than 1, 2, 3.
std::string format_value_width(VmState& vm, const Value* v, int32_t width);

// The owner-less warning box titled "システムの警告" (text in Shift_JIS).
void system_warning(VmState& vm, std::string_view sjis_text);

// ---------------------------------------------------------------------------

template <typename Remap>
bool ValuePool::rebuild_keeping(int32_t n, Remap&& remap) {
    if (n < 0) return false;
    std::vector<char> free_mark(static_cast<size_t>(capacity_), 0);
    for (int32_t k = 0; k < top_; ++k) free_mark[size_t(free_[size_t(k)])] = 1;
    for (int32_t i = n; i < capacity_; ++i) {
        if (!free_mark[i]) return false;  // a live value would be lost
    }
    ValuePool fresh;
    if (!fresh.build(n)) return false;
    const int32_t keep = capacity_ < n ? capacity_ : n;
    int32_t live = 0;
    for (int32_t i = 0; i < keep; ++i) {
        if (free_mark[i]) continue;
        fresh.cells_[i] = cells_[i];
        fresh.texts_[i] = std::move(texts_[i]);
        fresh.refs_[i] = refs_[i];
        ++live;
    }
    // Free cells handed out in ascending order, as after a fresh build.
    fresh.top_ = 0;
    for (int32_t i = n - 1; i >= 0; --i) {
        if (i < keep && !free_mark[i]) continue;
        fresh.free_[size_t(fresh.top_++)] = i;
    }
    fresh.low_ = fresh.top_;  // the free cells are fresh again
    fresh.live_ = live;
    remap(cells_.get(), fresh.cells_.get());
    *this = std::move(fresh);
    return true;
}

}  // namespace tarv
