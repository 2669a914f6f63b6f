// PNG files through libpng: writing screenshots and tool output, reading
// reference images. Images are top-down 0xAARRGGBB pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace tarv {

struct PngImage {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // width * height, top-down 0xAARRGGBB
};

// Largest image accepted when decoding (either side), so hostile headers
// cannot ask for huge buffers.
constexpr int kPngMaxSide = 16384;

// Encodes `width` x `height` pixels (row stride `pitch` pixels). Without
// `keep_alpha` the file is RGB and the top byte of each pixel is ignored.
bool encode_png(const uint32_t* pixels, int width, int height, int pitch, bool keep_alpha,
                std::vector<uint8_t>& out);
// Encodes and writes the file (temporary file, then renamed).
bool write_png(const std::filesystem::path& file, const uint32_t* pixels, int width, int height,
               int pitch, bool keep_alpha);

bool decode_png(const uint8_t* data, size_t size, PngImage& out);
bool read_png(const std::filesystem::path& file, PngImage& out);

}  // namespace tarv
