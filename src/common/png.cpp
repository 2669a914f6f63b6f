/*
 * Converts between 0xAARRGGBB pixel words and PNG through libpng's simplified png_image interface.
 * Encoding first repacks the pixels into a tight RGB or RGBA byte buffer, then asks libpng for the
 * encoded size and encodes a second time into a buffer of that size. Decoding reads the header,
 * rejects sides over kPngMaxSide, and repacks RGBA bytes into pixel words. The file variants wrap
 * these with the whole-file read and the temporary-then-rename write.
 */
#include "common/png.h"

#include <png.h>

#include <cstring>

#include "common/file_io.h"

namespace tarv {

bool encode_png(const uint32_t* pixels, int width, int height, int pitch, bool keep_alpha,
                std::vector<uint8_t>& out) {
    if (!pixels || width <= 0 || height <= 0 || pitch < width) return false;
    const int channels = keep_alpha ? 4 : 3;
    // Rows are packed with no padding, matching the row stride 0 passed to libpng below; 3 x 2
    // pixels without alpha take 18 bytes.
    std::vector<uint8_t> rows(size_t(width) * size_t(height) * size_t(channels));
    uint8_t* d = rows.data();
    for (int y = 0; y < height; ++y) {
        const uint32_t* s = pixels + size_t(y) * size_t(pitch);
        for (int x = 0; x < width; ++x) {
            // Bytes go out as R, G, B, then A: 0x80FF2010 becomes FF 20 10 80.
            const uint32_t p = s[x];
            *d++ = uint8_t(p >> 16);
            *d++ = uint8_t(p >> 8);
            *d++ = uint8_t(p);
            if (keep_alpha) *d++ = uint8_t(p >> 24);
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = keep_alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only stores the needed byte count in `size`.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rows.data(), 0, nullptr) ||
        size == 0) {
        png_image_free(&image);
        return false;
    }
    out.resize(size);
    const bool ok =
        png_image_write_to_memory(&image, out.data(), &size, 0, rows.data(), 0, nullptr) != 0;
    png_image_free(&image);
    if (!ok) return false;
    // Trimmed to the byte count the second call reports.
    out.resize(size);
    return true;
}

bool write_png(const std::filesystem::path& file, const uint32_t* pixels, int width, int height,
               int pitch, bool keep_alpha) {
    std::vector<uint8_t> data;
    return encode_png(pixels, width, height, pitch, keep_alpha, data) &&
           write_file_atomic(file, data);
}

bool decode_png(const uint8_t* data, size_t size, PngImage& out) {
    if (!data || size == 0) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        png_image_free(&image);
        return false;
    }
    // Checked before any buffer is allocated, so the RGBA buffer is at most 16384 * 16384 * 4
    // bytes, 1 GiB.
    if (image.width == 0 || image.height == 0 || image.width > png_uint_32(kPngMaxSide) ||
        image.height > png_uint_32(kPngMaxSide)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(size_t(image.width) * size_t(image.height) * 4);
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        const uint8_t* p = &rgba[i * 4];
        // RGBA bytes back to 0xAARRGGBB: bytes 10 20 30 40 become 0x40102030.
        out.pixels[i] = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) |
                        uint32_t(p[2]);
    }
    png_image_free(&image);
    return true;
}

bool read_png(const std::filesystem::path& file, PngImage& out) {
    std::vector<uint8_t> data;
    // Files above 1 GiB are refused before decoding.
    return read_whole_file(file, data, uint64_t(1) << 30) &&
           decode_png(data.data(), data.size(), out);
}

}  // namespace tarv
