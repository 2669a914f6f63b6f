// The memory behind a frame's or the screen's pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarv {

// Allocates `bytes` bytes of pixels into `raw` and returns where they start,
// or null when the memory cannot be had (`raw` is then empty). The pixels
// start on a 64-byte cache line, so rows whose width is a multiple of 16
// pixels never split a vector load across two lines; a few bytes of slack
// follow them. With `zero`, pixels and slack read 0.
//
// Blocks of 2 MB and more lie in 2 MB-aligned memory and ask the system to
// back them with huge pages: a whole-screen picture then needs a few
// address-translation entries instead of about a thousand, which the
// drawing loops otherwise keep missing when they walk three such pictures
// at once.
uint8_t* allocate_pixel_block(std::unique_ptr<uint8_t[]>& raw, size_t bytes, bool zero);

}  // namespace tarv
