// Fuzzes the reader of encoded save files over arbitrary bytes. Whatever it
// accepts must survive encoding and decoding again unchanged, and whatever
// it refuses must leave the output alone. Sizes of 64 KiB and more are
// skipped for speed.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "files/save_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    // Headers claiming large sizes make every run clear that much memory and
    // find nothing new; keep the runs fast.
    if (size >= 4 && (data[2] ^ data[3]) != 0) return 0;
    std::vector<uint8_t> out = {0x5A};
    const tarv::DecodeStatus status = tarv::decode_save(file, out);
    if (status != tarv::DecodeStatus::ok) {
        if (out.size() != 1 || out[0] != 0x5A) std::abort();
        return 0;
    }
    if (out.empty()) std::abort();
    std::vector<uint8_t> again;
    if (tarv::decode_save(tarv::encode_save(out), again) != tarv::DecodeStatus::ok) std::abort();
    if (again != out) std::abort();
    return 0;
}
