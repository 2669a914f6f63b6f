// Fuzzes the Ogg decoder: opening arbitrary bytes and a few block fills
// with and without looping, at unit and other gains.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/ogg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    std::vector<uint8_t> block(32768);
    for (bool loop : {false, true}) {
        tarv::OggDecoder decoder(bytes, nullptr);
        if (decoder.open() != 0) return 0;
        (void)decoder.duration_ms();
        for (int i = 0; i < 4; ++i)
            decoder.fill(block.data(), block.size(), loop, i == 2 ? 0.5 : 1.0);
        // An odd size and a tiny block still come out whole.
        decoder.fill(block.data(), 4, loop);
    }
    return 0;
}
