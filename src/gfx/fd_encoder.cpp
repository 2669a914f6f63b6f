/*
 * Encodes pixels into FD form with four gamma numbers. A copy run repeats the left or the above
 * pixel, and otherwise each pixel is a literal 24-bit colour or a left or above prediction plus
 * channel differences, whichever gamma_cost makes cheapest. The alpha pass is appended when
 * with_alpha is set, and an empty vector means bad dimensions or too few pixels.
 */
#include "gfx/compressed_encoder.h"
#include "gfx/image_codec.h"

namespace tarv {
namespace {

// Gamma numbers of the FD symbols this encoder uses.
constexpr uint64_t kLiteral = 4;    // symbol 0
constexpr uint64_t kFromLeft = 2;   // symbol 2: predicted from (0, -1)
constexpr uint64_t kFromAbove = 5;  // symbol 3: predicted from (-1, 0)
constexpr uint64_t kCopyRun = 3;    // symbol 38

}  // namespace

std::vector<uint8_t> encode_fd(int width, int height, const std::vector<uint32_t>& p,
                               bool with_alpha) {
    // Width and height must fit the 16-bit header fields the decoder reads.
    if (width < 0 || height < 0 || width > 65535 || height > 65535) return {};
    const int64_t w = width, total = int64_t(width) * height;
    if (int64_t(p.size()) < total) return {};
    BitWriter out;
    write_compressed_header(out, 'D', width, height, with_alpha);

    for (int64_t i = 0; i < total;) {
        int64_t left = repeat_length(p, i, 1, total);
        int64_t above = w > 0 ? repeat_length(p, i, w, total) : 0;
        // Runs need at least two pixels, and a tie goes to the left.
        if (left >= 2 || above >= 2) {
            // A copy run: g1 = 2, g2 = 2 is the pixel to the left; g1 = 3, g2 = 2 the one above.
            bool use_left = left >= above;
            int64_t n = use_left ? left : above;
            out.gamma(kCopyRun);
            // In displacement, g1 = 2 is even, so dy = 0 and dx = 1 - 2 = -1, the left pixel; g1 =
            // 3 is odd, so dy = 1 and dx = 0, the pixel above.
            out.gamma(use_left ? 2 : 3);
            out.gamma(2);
            // The decoder takes g3 - 1 pixels, so n + 1 sends n.
            out.gamma(uint64_t(n) + 1);
            i += n;
            continue;
        }
        uint32_t target = p[size_t(i)];
        // The literal baseline is the symbol's gamma cost plus 24 raw bits.
        int best_cost = gamma_cost(kLiteral) + 24;
        uint64_t best = kLiteral;
        Differences diff{};
        if (i >= 1) {
            Differences d = split_difference(target, p[size_t(i - 1)]);
            if (gamma_cost(kFromLeft) + d.cost < best_cost) {
                best_cost = gamma_cost(kFromLeft) + d.cost;
                best = kFromLeft;
                diff = d;
            }
        }
        if (i >= w && w > 0) {
            Differences d = split_difference(target, p[size_t(i - w)]);
            if (gamma_cost(kFromAbove) + d.cost < best_cost) {
                // The above prediction is chosen only if it is strictly cheaper than both the
                // literal and the left prediction.
                best = kFromAbove;
                diff = d;
            }
        }
        out.gamma(best);
        if (best == kLiteral) {
            out.bits(low24(target), 24);
        } else {
            write_differences(out, diff);
        }
        ++i;
    }
    if (with_alpha) write_alpha_pass(out, p, total);
    return out.finish();
}

}  // namespace tarv
