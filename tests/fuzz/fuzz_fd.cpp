// Fuzzes the FD decoder and the placement of what it decodes into frames
// (raw rows, and plotted with the opacity rule).
#include "decoded_placement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_decode_and_place(tarv::decode_fd, data, size);
}
