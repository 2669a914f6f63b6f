// The arithmetic of the string and utility commands, apart from the value
// stack: slicing and searching byte strings, character codes, colour
// packing, real-to-integer truncation, value equality and array search.
// Texts are Shift_JIS bytes compared byte-wise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarv {

struct VmState;
struct Value;
struct VarBody;

// lefts / rights with an integer position: n >= 0 keeps the first (last)
// min(n, len) bytes, n < 0 all but the last (first) |n|.
std::string lefts_count(std::string_view text, int32_t n);
std::string rights_count(std::string_view text, int32_t n);
// With a text position: the part before (after) its first occurrence;
// none when it does not occur.
std::optional<std::string> lefts_before(std::string_view text, std::string_view pattern);
std::optional<std::string> rights_after(std::string_view text, std::string_view pattern);
// `length` bytes from `start`, cut to the end of the text; negative lengths
// give the empty string. Bytes outside the text are never read.
std::string mids_bytes(std::string_view text, int32_t start, int32_t length);
// Offset of the first occurrence, -1 when absent.
int32_t strstr_offset(std::string_view text, std::string_view pattern);

// The string chr makes: two bytes (bits 8-15, then 0-7) when any of bits
// 8-15 is set, one byte for another non-zero code, empty for 0.
std::string chr_bytes(int32_t code);
// r * 65536 + g * 256 + b, each clamped to 0..255.
int32_t rgb_pack(int32_t r, int32_t g, int32_t b);
// A double truncated to a 32-bit integer; NaN and values out of range give
// INT32_MIN, as the processor's conversion does.
int32_t truncate_to_int32(double v);

// Equality of ==: two strings byte-wise, the same tag by payload, an
// integer and a real as floats; anything else (an empty value included) is
// not equal.
bool values_equal(VmState& vm, const Value* a, const Value* b);
// arrfind on a body: -2 unless one-dimensional; start itself when it lies
// past the end; else the first index from start (negative starts from 0)
// whose element equals `value`, or -1.
int32_t array_find(VmState& vm, const VarBody& body, const Value* value, int32_t start);

}  // namespace tarv
