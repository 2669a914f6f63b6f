// Fuzzes the array record reader over arbitrary bytes. A record read whole
// must write back to exactly the bytes it was read from; any outcome must
// leave the position inside the buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/array_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarv::SaveBuffer in;
    in.data.assign(data, data + size);
    in.size = int64_t(size);
    tarv::ArrayRecord record;
    const tarv::RecordStatus status = tarv::read_array_record(in, record, int64_t(1) << 16);
    if (in.pos < 0 || in.pos > in.size) std::abort();
    if (status != tarv::RecordStatus::ok) return 0;
    tarv::SaveBuffer out;
    tarv::write_array_record(out, record);
    if (out.size != in.pos) std::abort();
    if (out.size > 0 && std::memcmp(out.data.data(), data, size_t(out.size)) != 0) std::abort();
    return 0;
}
