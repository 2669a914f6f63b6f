/*
 * Holds the steps shared by the FD and FE decoders. begin_compressed reads bpp, width and height
 * from the header and fills a zeroed pixel buffer. After the colour pass, read_alpha_pass
 * overwrites the top byte of each pixel from run-coded alpha values.
 */
#include "gfx/compressed_image.h"

#include <algorithm>
#include <new>

#include "gfx/image_bytes.h"

namespace tarv {

bool begin_compressed(Bytes data, DecodedImage& out, int64_t max_pixels) {
    if (data.size() < kCompressedHeaderBytes) return false;
    out.bpp = int8_t(data[2]);
    out.width = read_u16(data, 4);
    out.height = read_u16(data, 6);
    int64_t total = int64_t(out.width) * out.height;
    if (total > max_pixels) return false;
    try {
        out.pixels.assign(size_t(total + kSparePixels), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool read_alpha_pass(BitReader& in, DecodedImage& out) {
    int64_t total = int64_t(out.width) * out.height;
    int64_t i = 0;
    while (i < total) {
        uint32_t a = in.bits(8) << 24;
        // A run covers gamma minus one pixels, so gamma 1 gives an empty run and the loop reads
        // again; the last run is clipped at total.
        int64_t run = int64_t(in.gamma()) - 1;
        if (in.failed()) return false;
        int64_t end = std::min(total, i + run);
        for (; i < end; ++i) out.pixels[size_t(i)] = (out.pixels[size_t(i)] & 0x00FFFFFF) | a;
    }
    return true;
}

}  // namespace tarv
