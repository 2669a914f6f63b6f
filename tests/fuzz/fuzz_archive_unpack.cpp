// Fuzzes the unpacker with any token stream and output room, and checks
// that the packer's output of the same bytes unpacks back to them within
// the promised size.
// Input: u16 output room, then the token stream.
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/archive_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t room = size_t(data[0]) | size_t(data[1]) << 8;
    data += 2;
    size -= 2;

    // Exactly `room` bytes, so the sanitizer sees any write past it.
    std::vector<uint8_t> out(room);
    size_t n = tarv::archive::unpack(data, size, out.data(), room);
    if (n > room) __builtin_trap();

    std::vector<uint8_t> packed = tarv::archive::pack({data, size});
    size_t escapes = 0;
    for (size_t i = 0; i < size; ++i) escapes += data[i] == 0xFF;
    if (packed.size() > size + escapes) __builtin_trap();
    std::vector<uint8_t> back(size);
    if (tarv::archive::unpack(packed.data(), packed.size(), back.data(), size) != size ||
        (size && std::memcmp(back.data(), data, size) != 0))
        __builtin_trap();
    return 0;
}
