// The runtime's classic linear congruential generator: one per engine,
// shared by the dissolve shuffle table (built at start-up from seed 3) and
// the scripts' random numbers, which go on from the state the table left.
#pragma once

#include <cstdint>

namespace tarv {

struct Rng {
    uint32_t state = 1;
    void seed(uint32_t s) { state = s; }
    int next() {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFF);
    }
};

}  // namespace tarv
