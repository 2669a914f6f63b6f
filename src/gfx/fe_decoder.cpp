/*
 * Decodes an FE stream into a DecodedImage. Each gamma code 2..164 picks a list position, and the
 * chosen symbol moves toward the front. The symbol then selects a literal pixel, a displaced run
 * or single copy, one or two gradient pixels, or a neighbour prediction plus channel differences.
 * The alpha pass follows for 32-bit images.
 */
#include <algorithm>

#include "gfx/compressed_image.h"

namespace tarv {
namespace {

// A pixel made from a neighbour q, the reference's neighbour u and the
// reference t: green and the red/blue pair are added separately so that
// a borrow out of blue reaches red but nothing reaches green or alpha.
inline uint32_t gradient_pixel(uint32_t q, uint32_t u, uint32_t t) {
    uint32_t green = (((q >> 8) - (u >> 8) + (t >> 8)) & 0xFF) << 8;
    // The 0x00FF00FF mask also clears the alpha byte, so gradient pixels have a top byte of 0.
    uint32_t red_blue = ((q & 0xFFFF00FF) - (u & 0x00FF00FF) + (t & 0xFFFF00FF)) & 0x00FF00FF;
    return green | red_blue;
}

}  // namespace

bool decode_fe(Bytes data, DecodedImage& out, int64_t max_pixels) {
    if (!begin_compressed(data, out, max_pixels)) return false;
    const int64_t w = out.width;
    const int64_t total = w * out.height;
    PixelBuffer buf{out.pixels.data(), int64_t(out.pixels.size())};
    uint32_t* p = buf.p;
    const std::array<int64_t, 40> nb = neighbour_distances(kFeNeighbours, w);
    std::array<uint8_t, 163> list = fe_initial_list();

    BitReader in(data.data() + kCompressedHeaderBytes, data.data() + data.size());
    int64_t i = 0;
    while (i < total) {
        uint64_t g = in.gamma();
        // Gamma g names list position g - 2, covering the list's 163 entries.
        if (in.failed() || g < 2 || g > 164) return false;
        int symbol;
        if (g == 2) {
            symbol = list[0];
        } else if (g == 3) {
            symbol = list[1];
            std::swap(list[0], list[1]);
        } else {
            size_t at = size_t(g - 2);
            symbol = list[at];
            // Position at moves two places forward; for g = 5 the symbol at 3 goes to 1, and the
            // old entries at 1 and 2 shift to 2 and 3.
            list[at] = list[at - 1];
            list[at - 1] = list[at - 2];
            list[at - 2] = uint8_t(symbol);
        }

        if (symbol == 0) {
            p[i++] = in.bits(24);
        } else if (symbol <= 42) {
            uint64_t g1 = in.gamma();
            uint64_t g2 = in.gamma();
            int64_t r = displacement(g1, g2, i, w);
            if (symbol == 1) {
                // Unlike FD, the run count is used as sent, without subtracting one.
                uint64_t count = in.gamma();
                if (in.failed()) return false;
                int64_t end = std::min(total, i + int64_t(count));
                for (; i < end; ++i, ++r) p[i] = buf.at(r);
            } else if (symbol == 2) {
                p[i++] = buf.at(r);
            } else {
                int64_t n = nb[size_t(symbol - 3)];
                // One extra bit asks for a second gradient pixel at the next position, with the
                // reference advanced by one.
                uint32_t second = in.bit();
                p[i] = gradient_pixel(buf.at(i + n), buf.at(r + n), buf.at(r));
                ++i;
                if (second != 0 && i < total) {
                    ++r;
                    p[i] = gradient_pixel(buf.at(i + n), buf.at(r + n), buf.at(r));
                    ++i;
                }
            }
        } else {
            // Symbols 43..162 form three groups of 40 that share neighbour index j; 43 → j 0, 83 →
            // j 0, 162 → j 39.
            int j = symbol < 83 ? symbol - 43 : symbol < 123 ? symbol - 83 : symbol - 123;
            int64_t n = nb[size_t(j)];
            uint32_t prediction;
            if (symbol < 83) {
                prediction = buf.at(i + n);
            } else if (symbol < 123) {
                // The neighbour is corrected by the difference between the left pixel and the
                // neighbour's left pixel.
                prediction = buf.at(i - 1) - buf.at(i + n - 1) + buf.at(i + n);
            } else {
                // The same correction, taken one row up instead of one column left.
                prediction = buf.at(i - w) - buf.at(i + n - w) + buf.at(i + n);
            }
            p[i] = prediction + read_differences(in);
            ++i;
        }
        if (in.failed()) return false;
    }
    if (out.bpp == 32 && !read_alpha_pass(in, out)) return false;
    return true;
}

}  // namespace tarv
