// The packing scheme of archived data. A packed stream is a run of tokens:
// any byte other than 0xFF stands for itself; 0xFF 0xFF stands for one 0xFF;
// 0xFF d (d != 0xFF) copies L = (d & 3) + 3 bytes from D = (d >> 2) + 1
// bytes back in the output, one at a time (so a copy may overlap itself).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarv::archive {

// The most bytes `packed_size` packed bytes can unpack to (6 per 2-byte
// token); lets a reader bound an allocation by what the data can produce.
constexpr uint64_t max_unpacked_size(uint64_t packed_size) {
    return packed_size * 3;
}

// The output buffer a reader allocates for an entry: the stored unpacked
// size, bounded by what the packed bytes can produce and by what a 32-bit
// byte count can report.
constexpr uint64_t output_capacity(uint32_t packed_size, uint32_t unpacked_size) {
    uint64_t cap = unpacked_size;
    if (cap > max_unpacked_size(packed_size)) cap = max_unpacked_size(packed_size);
    if (cap > 0x7FFFFFFFu) cap = 0x7FFFFFFFu;
    return cap;
}

// Unpacks `in` into `out` (room for `capacity` bytes) and returns the bytes
// produced. Never reads past `in` nor writes past `capacity`: a copy that
// reaches before the start of the output, or a lone 0xFF at the end, ends
// the unpacking with what was produced so far; so does a full output.
size_t unpack(const uint8_t* in, size_t in_size, uint8_t* out, size_t capacity);

// Packs `in` with the least packed bytes this scheme allows (a shortest-path
// parse over every match in the 64-byte window). The result is never longer
// than the input plus one byte per 0xFF in it.
std::vector<uint8_t> pack(std::span<const uint8_t> in);

}  // namespace tarv::archive
