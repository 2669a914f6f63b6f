/*
 * Byte-level helpers for the string, search and colour commands: slicing by count or by pattern,
 * clipped substrings, search offsets, character codes, colour packing, real-to-int conversion and
 * array search. Lengths and offsets are in bytes, with no regard for double-byte characters.
 * Failure is reported by return value (nullopt, -1, -2 or INT32_MIN) rather than by error.
 */
#include "vm/strings_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vm/value.h"
#include "vm/var_store.h"

namespace tarv {

std::string lefts_count(std::string_view text, int32_t n) {
    const int64_t len = int64_t(text.size());
    // A negative n keeps all but the last |n| bytes: "abcde" with -2 gives "abc".
    const int64_t keep = n >= 0 ? std::min<int64_t>(n, len) : std::max<int64_t>(len + n, 0);
    return std::string(text.substr(0, size_t(keep)));
}

std::string rights_count(std::string_view text, int32_t n) {
    const int64_t len = int64_t(text.size());
    // A negative n drops the first |n| bytes: "abcde" with -2 gives "cde".
    const int64_t keep = n >= 0 ? std::min<int64_t>(n, len) : std::max<int64_t>(len + n, 0);
    return std::string(text.substr(size_t(len - keep)));
}

std::optional<std::string> lefts_before(std::string_view text, std::string_view pattern) {
    const size_t at = text.find(pattern);
    if (at == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(0, at));
}

std::optional<std::string> rights_after(std::string_view text, std::string_view pattern) {
    const size_t at = text.find(pattern);
    if (at == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(at + pattern.size()));
}

std::string mids_bytes(std::string_view text, int32_t start, int32_t length) {
    const int64_t len = int64_t(text.size());
    int64_t count = length;
    // The count is first cut to the bytes left after start: for "abcdef", start 4 and length 5
    // give "ef". A negative start only loses the bytes before 0: start -2 with length 4 gives
    // "ab".
    if (int64_t(start) + count > len) count = len - start;
    if (count < 0) return {};
    // The requested range, cut to the bytes the text has.
    const int64_t from = std::max<int64_t>(start, 0);
    const int64_t to = std::min<int64_t>(int64_t(start) + count, len);
    if (to <= from) return {};
    return std::string(text.substr(size_t(from), size_t(to - from)));
}

int32_t strstr_offset(std::string_view text, std::string_view pattern) {
    const size_t at = text.find(pattern);
    return at == std::string_view::npos ? -1 : int32_t(at);
}

std::string chr_bytes(int32_t code) {
    const auto u = uint32_t(code);
    // A code with a nonzero high byte gives two bytes, high first; 0 gives an empty string.
    if (u & 0xFF00u) return {char((u >> 8) & 0xFF), char(u & 0xFF)};
    if (u != 0) return {char(u & 0xFF)};
    return {};
}

int32_t rgb_pack(int32_t r, int32_t g, int32_t b) {
    // Each channel is clamped first: (300, -5, 16) packs as 0xFF0010.
    return std::clamp(r, 0, 255) * 65536 + std::clamp(g, 0, 255) * 256 + std::clamp(b, 0, 255);
}

int32_t truncate_to_int32(double v) {
    // NaN and values outside int32 give INT32_MIN; anything else truncates toward zero.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return int32_t(v);
}

bool values_equal(VmState& vm, const Value* a, const Value* b) {
    if (!a || !b) return false;
    if (a->type == VT_STRING && b->type == VT_STRING) {
        return string_text(vm, a) == string_text(vm, b);
    }
    // Values of the same non-string type compare by their raw union.
    if (a->type == b->type) return a->u == b->u;
    // Mixed integer and real values compare as floats.
    if (a->type == VT_INT && b->type == VT_REAL) return float(a->i) == b->f;
    if (a->type == VT_REAL && b->type == VT_INT) return a->f == float(b->i);
    return false;
}

int32_t array_find(VmState& vm, const VarBody& body, const Value* value, int32_t start) {
    // Returns -2 when the first dimension is not positive. A start past that dimension is returned
    // unchanged, and the scan stops at the slot count.
    if (body.dim1 <= 0) return -2;
    if (start > body.dim1) return start;
    const int32_t end = std::min<int32_t>(body.dim1, int32_t(body.slots.size()));
    for (int32_t i = std::max(start, 0); i < end; ++i) {
        if (values_equal(vm, body.slots[size_t(i)], value)) return i;
    }
    return -1;
}

}  // namespace tarv
