// Little-endian field access for the image headers (callers check sizes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarv {

inline uint16_t read_u16(std::span<const uint8_t> d, size_t at) {
    return uint16_t(d[at] | (d[at + 1] << 8));
}
inline uint32_t read_u32(std::span<const uint8_t> d, size_t at) {
    return uint32_t(d[at]) | (uint32_t(d[at + 1]) << 8) | (uint32_t(d[at + 2]) << 16) |
           (uint32_t(d[at + 3]) << 24);
}
inline int32_t read_s32(std::span<const uint8_t> d, size_t at) {
    return int32_t(read_u32(d, at));
}

}  // namespace tarv
