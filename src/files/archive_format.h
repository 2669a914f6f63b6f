// The archive triple's byte layout, read from memory: the index (.at2, 20-byte
// entries and a 4-byte trailer), the names (.nme, zero-terminated names and
// a 4-byte trailer) and the name order (ASCII letters folded to lower case,
// other bytes by unsigned value). Every accessor stays inside the buffers it
// is given, whatever they hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tarv::archive {

constexpr size_t kIndexEntrySize = 20;
constexpr size_t kTrailerSize = 4;

struct IndexEntry {
    uint32_t name_offset = 0;    // into the names block
    uint32_t data_offset = 0;    // absolute, in the data file
    uint32_t packed_size = 0;    // bytes in the data file
    uint32_t reserved = 0;       // ignored by the reader
    uint32_t unpacked_size = 0;  // bytes after unpacking
};

inline uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void write_u32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Number of whole entries in an index block (a remainder is ignored).
inline size_t index_count(std::span<const uint8_t> index_block) {
    return index_block.size() / kIndexEntrySize;
}
// Entry `i` of the block; `i` must be below index_count().
IndexEntry index_entry(std::span<const uint8_t> index_block, size_t i);

// The name stored at `offset` in the names block: up to its zero byte or the
// end of the block; empty when the offset lies outside the block.
std::string_view stored_name(std::span<const uint8_t> names_block, uint32_t offset);

// Compares two names the way the index is sorted: byte by byte, 'A'-'Z'
// folded to 'a'-'z', unsigned; a name that ends first is smaller.
// Negative, zero or positive.
int compare_names(std::string_view a, std::string_view b);

// The binary search of the lookup; the entry number or -1. Finds nothing in
// an index that is not sorted by compare_names.
int64_t find_entry(std::span<const uint8_t> index_block, std::span<const uint8_t> names_block,
                   std::string_view name);
// The first entry whose name compares equal, scanning from the start; -1 if none.
int64_t find_entry_linear(std::span<const uint8_t> index_block,
                          std::span<const uint8_t> names_block, std::string_view name);

}  // namespace tarv::archive
