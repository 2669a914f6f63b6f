/*
 * Decodes an FD stream into a DecodedImage. Each gamma code maps through kFdSymbol to a literal
 * 24-bit pixel, a neighbour prediction plus channel differences, or a run taken from a displaced
 * reference. The alpha pass follows for 32-bit images, and every read outside the buffer gives 0
 * through PixelBuffer.
 */
#include <algorithm>

#include "gfx/compressed_image.h"

namespace tarv {

bool decode_fd(Bytes data, DecodedImage& out, int64_t max_pixels) {
    if (!begin_compressed(data, out, max_pixels)) return false;
    const int64_t w = out.width;
    const int64_t total = w * out.height;
    PixelBuffer buf{out.pixels.data(), int64_t(out.pixels.size())};
    uint32_t* p = buf.p;
    const std::array<int64_t, 18> nb = neighbour_distances(kFdNeighbours, w);

    BitReader in(data.data() + kCompressedHeaderBytes, data.data() + data.size());
    int64_t i = 0;
    while (i < total) {
        uint64_t g = in.gamma();
        // Codes beyond the table, or 0, 1 and any other entry of -1, reject the stream.
        if (in.failed() || g >= kFdSymbol.size() || kFdSymbol[g] < 0) return false;
        int symbol = kFdSymbol[g];
        if (symbol == 0) {
            p[i] = in.bits(24);
            ++i;
        } else if (symbol < 20) {
            // Symbols 2..19 select neighbours 0..17.
            int64_t n = nb[size_t(symbol - 2)];
            uint32_t base = buf.at(i + n);
            p[i] = base + read_differences(in);
            ++i;
        } else {
            uint64_t g1 = in.gamma();
            uint64_t g2 = in.gamma();
            uint64_t g3 = in.gamma();
            if (in.failed()) return false;
            int64_t r = displacement(g1, g2, i, w);
            // The run length is g3 - 1, clipped at total.
            int64_t end = std::min(total, i + int64_t(g3) - 1);
            if (symbol == 38) {
                for (; i < end; ++i, ++r) p[i] = buf.at(r);
            } else {
                int64_t n = nb[size_t(symbol - 20)];
                // Symbols 20..37 add to the reference pixel the difference between the current
                // pixel's neighbour and the reference's neighbour.
                for (; i < end; ++i, ++r) p[i] = buf.at(i + n) - buf.at(r + n) + buf.at(r);
            }
        }
        if (in.failed()) return false;
    }
    if (out.bpp == 32 && !read_alpha_pass(in, out)) return false;
    return true;
}

}  // namespace tarv
