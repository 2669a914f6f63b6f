/*
 * Builds the value pool and provides the operations scripts use on its cells: allocation and
 * release that warn when the pool runs out, constructors for ints, reals and strings, a deep copy,
 * and the printed forms of values. A cell's string text and reference target sit beside the cell
 * at the same index, so code that copies a value copies them too. All formatting goes through a
 * fixed 2048-byte buffer, so every printed form is at most 2047 bytes.
 */
#include "vm/value.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/sjis.h"
#include "vm/vm_state.h"

namespace tarv {

std::string value_type_name(int32_t tag) {
    // Indexed by tag + 1, so VT_FRESH (-1) takes the first entry; any tag outside
    // -1..VT_REFERENCE_ALT gives "?".
    static const char* const names[] = {
        "未使用変数", "型なし（無意味数）", "整数",         "小数",       "文字列", "変数",
        "参照",       "ラベルオフセット",   "定数化文字列", "ラベル差分", "参照",
    };
    if (tag < -1 || tag > VT_REFERENCE_ALT) return "?";
    return sjis(names[tag + 1]);
}

bool ValuePool::build(int32_t n) {
    if (n < 0 || n > kMaxPoolCapacity) return false;
    // Everything is built in locals and moved in only after every allocation has succeeded, so a
    // bad_alloc leaves the current pool as it was.
    try {
        auto cells = std::make_unique<Value[]>(size_t(n));
        std::vector<int32_t> stack(static_cast<size_t>(n));
        std::vector<std::string> texts(static_cast<size_t>(n));
        std::vector<SlotRef> refs(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            cells[size_t(i)].type = VT_FRESH;
            cells[size_t(i)].u = 0;
            stack[size_t(i)] = n - 1 - i;  // cell 0 on top: handed out first
        }
        cells_ = std::move(cells);
        free_ = std::move(stack);
        top_ = n;
        // low_ starts at n because no cell has been handed out yet, which makes used_count() equal
        // 0.
        low_ = n;
        texts_ = std::move(texts);
        refs_ = std::move(refs);
        capacity_ = n;
        live_ = 0;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void ValuePool::free_text(std::string& t) {
    // Swapping with an empty string gives the buffer back; clear() would keep its capacity.
    std::string().swap(t);
}

void system_warning(VmState& vm, std::string_view sjis_text) {
    vm.host->message_box(VmBox::warning, sjis_text, sjis("システムの警告"));
}

Value* pool_alloc(VmState& vm) {
    Value* v = vm.pool.alloc();
    if (!v) system_warning(vm, sjis("変数使用数が最大値を超えました"));
    return v;
}

void pool_release(VmState& vm, Value* v) {
    if (v) vm.pool.release(v);
}

Value* value_copy(VmState& vm, const Value* v) {
    if (!v) return nullptr;
    Value* c = pool_alloc(vm);
    if (!c) return nullptr;
    // The new cell may still hold old contents from alloc, so both the tag and the whole payload
    // are overwritten.
    c->type = v->type;
    c->u = v->u;
    ValuePool& pool = vm.pool;
    // Texts and references live beside the cell at its index, so they are copied separately; a
    // plain payload copy is not enough.
    if (v->type == VT_STRING) pool.text(c) = pool.text(v);
    if (v->type == VT_REFERENCE) pool.ref(c) = pool.ref(v);
    return c;
}

Value* make_int(VmState& vm, int32_t i) {
    Value* v = pool_alloc(vm);
    if (v) {
        v->type = VT_INT;
        v->i = i;
    }
    return v;
}

Value* make_real(VmState& vm, float f) {
    Value* v = pool_alloc(vm);
    if (v) {
        v->type = VT_REAL;
        v->f = f;
    }
    return v;
}

Value* make_string(VmState& vm, std::string_view bytes) {
    Value* v = pool_alloc(vm);
    if (v) {
        v->type = VT_STRING;
        v->u = 0;
        vm.pool.text(v).assign(bytes);
    }
    return v;
}

std::string_view string_text(VmState& vm, const Value* v) {
    return vm.pool.text_view(v);
}

namespace {

constexpr size_t kFormatBuffer = 2048;

template <typename... Args>
std::string bounded(const char* fmt, Args... args) {
    char buf[kFormatBuffer];
    const int n = std::snprintf(buf, sizeof buf, fmt, args...);
    if (n < 0) return {};
    // snprintf returns the untruncated length. If the output would be 3000 bytes, n is 3000 and
    // the string keeps 2047 bytes. A negative n (an encoding error) gives an empty string.
    return std::string(buf, std::min(size_t(n), sizeof buf - 1));
}

// The 2040-byte cut of long texts: the first 2037 bytes and "*ov".
std::string cut_text(std::string_view t) {
    // A 2039-byte text is kept whole. A 2040-byte text becomes 2037 bytes plus "*ov", which is
    // 2040 bytes.
    if (t.size() < 2040) return std::string(t);
    std::string s(t.substr(0, 2037));
    s += "*ov";
    return s;
}

int clamp_width(int64_t w) {
    // Caps the field width at 2047 so the padding fits the buffer.
    return int(std::min<int64_t>(w, int64_t(kFormatBuffer - 1)));
}

}  // namespace

std::string format_value(VmState& vm, const Value* v, int32_t id) {
    // A null value stands for an empty slot and prints its id instead.
    if (!v) return bounded("[no initialize reg - %d]", id);
    switch (v->type) {
        case VT_FRESH:
            return "(null)";
        case VT_NONE:
            return "(void)";
        case VT_INT:
            return bounded("%d", v->i);
        case VT_REAL:
            return bounded("%f", double(v->f));
        case VT_STRING:
            return cut_text(string_text(vm, v));
        case VT_VARIABLE:
            return bounded("(reg:%d)", v->i);
        case VT_LABEL:
            return bounded("(lab:%d)", v->i);
        case VT_LABEL_DIFF:
            return bounded("(off:%d)", v->i);
        default:
            return "(bad reg.)";
    }
}

std::string format_value_width(VmState& vm, const Value* v, int32_t width) {
    if (!v) return {};
    if (width < 0) {
        // A negative width is negated in 64 bits, so INT32_MIN does not overflow. Width -5 gives
        // "%05d": numbers are zero-padded and strings are left-justified after being cut.
        const int w = clamp_width(-int64_t(width));
        switch (v->type) {
            case VT_INT:
                return bounded("%0*d", w, v->i);
            case VT_REAL:
                return bounded("%0*f", w, double(v->f));
            case VT_STRING: {
                const std::string t = cut_text(string_text(vm, v));
                return bounded("%-*s", w, t.c_str());
            }
            default:
                return {};
        }
    }
    const int w = clamp_width(width);
    switch (v->type) {
        case VT_INT:
            return bounded("%*d", w, v->i);
        case VT_REAL:
            return bounded("%*f", w, double(v->f));
        case VT_STRING: {
            // Copied into a std::string so that c_str() ends where text_view stopped, at the first
            // zero byte. The text is not cut here, though bounded still caps it at 2047 bytes.
            const std::string t(string_text(vm, v));
            return bounded("%*s", w, t.c_str());
        }
        default:
            return {};
    }
}

}  // namespace tarv
