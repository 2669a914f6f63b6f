// The body shared by the compressed-image fuzzers: decode the input, then
// place what was decoded into frames (raw rows, and plotted with the
// opacity rule), clipped on every side and into an 8-bit frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "gfx/frame_ops.h"
#include "gfx/image_codec.h"

inline int fuzz_decode_and_place(bool (*decode)(tarv::Bytes, tarv::DecodedImage&, int64_t),
                                 const uint8_t* data, size_t size) {
    tarv::DecodedImage image;
    if (!decode(std::span<const uint8_t>(data, size), image, int64_t(1) << 20)) return 0;
    auto frame = tarv::create_frame(29, 17, 32, 0);
    auto index = tarv::create_frame(7, 9, 8, 0);
    tarv::place_decoded(*frame, -2, 3, image, 0, 0, nullptr);
    tarv::place_decoded(*frame, 5, -1, image, 255, 255, nullptr);
    tarv::place_decoded(*index, 0, 0, image, 0, 0, nullptr);
    return 0;
}
