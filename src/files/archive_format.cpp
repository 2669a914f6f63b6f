/*
 * Reads archive index entries and stored names from in-memory blocks and looks names up by a
 * case-folded comparison. index_entry decodes one 20-byte record as five little-endian words, and
 * stored_name bounds a name by its zero byte or the block's end. compare_names gives the order
 * that both searches rely on: find_entry binary-searches an index sorted that way, while
 * find_entry_linear scans entries in order.
 */
#include "files/archive_format.h"

#include <cstring>

namespace tarv::archive {

IndexEntry index_entry(std::span<const uint8_t> index_block, size_t i) {
    const uint8_t* p = index_block.data() + i * kIndexEntrySize;
    return {read_u32(p), read_u32(p + 4), read_u32(p + 8), read_u32(p + 12), read_u32(p + 16)};
}

std::string_view stored_name(std::span<const uint8_t> names_block, uint32_t offset) {
    if (offset >= names_block.size()) return {};
    const char* start = reinterpret_cast<const char*>(names_block.data()) + offset;
    size_t room = names_block.size() - offset;
    const void* end = std::memchr(start, 0, room);
    // Without a zero byte the name runs to the block's end; for example offset 10 in a 14-byte
    // block holding no zero gives 4 bytes.
    return {start, end ? size_t(static_cast<const char*>(end) - start) : room};
}

namespace {
inline int fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}
}  // namespace

int compare_names(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        int d = fold(static_cast<unsigned char>(a[i])) - fold(static_cast<unsigned char>(b[i]));
        if (d != 0) return d;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int64_t find_entry(std::span<const uint8_t> index_block, std::span<const uint8_t> names_block,
                   std::string_view name) {
    const int64_t n = int64_t(index_count(index_block));
    if (n == 0) return -1;
    // The halving below keeps mid inside [0, n-1] for any comparison results
    // (hi only drops to lo-1 when lo < hi held); the check is belt and braces.
    int64_t lo = 0, hi = n - 1, mid = hi / 2;
    for (;;) {
        if (mid < 0 || mid >= n) return -1;
        int c = compare_names(stored_name(names_block, index_entry(index_block, mid).name_offset),
                              name);
        if (c == 0) return mid;
        if (lo >= hi) return -1;
        if (c > 0) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
        mid = (lo + hi) / 2;  // C division: rounds toward zero
    }
}

int64_t find_entry_linear(std::span<const uint8_t> index_block,
                          std::span<const uint8_t> names_block, std::string_view name) {
    const size_t n = index_count(index_block);
    for (size_t i = 0; i < n; ++i) {
        if (compare_names(stored_name(names_block, index_entry(index_block, i).name_offset),
                          name) == 0)
            return int64_t(i);
    }
    return -1;
}

}  // namespace tarv::archive
