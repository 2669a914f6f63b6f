// Fuzzes the BMP path: header probing and drawing into 32-bit and 8-bit
// frames at a shifted position, with raw and blended keys.
#include <cstddef>
#include <cstdint>
#include <span>

#include "gfx/frame_ops.h"
#include "gfx/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    tarv::ImageHeader header;
    tarv::probe_image_header(bytes, header);
    auto wide = tarv::create_frame(37, 23, 32, 0);
    auto narrow = tarv::create_frame(5, 40, 8, 0);
    tarv::TouchReport rect;
    tarv::draw_bmp(*wide, -3, 2, bytes, 0, 0, &rect);
    tarv::draw_bmp(*wide, 4, -7, bytes, 0, 1, &rect);
    tarv::draw_bmp(*narrow, 1, 1, bytes, 1, 1, &rect);
    return 0;
}
