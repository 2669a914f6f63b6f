/*
 * Encodes a pixel array as an 'E' compressed image through a BitWriter, one pixel or run at a
 * time. Each step is either a copy of a run that repeats the pixel to the left or the pixel above,
 * or a symbol that picks a literal colour or a difference from the left or upper neighbour,
 * whichever the cost estimate finds cheaper. SymbolList follows where each symbol stands in the
 * decoder's adaptive list, so the encoder writes the gamma numbers the decoder expects and
 * reorders the list in step with it. An alpha pass follows the colour data when asked for.
 */
#include <array>

#include "gfx/compressed_encoder.h"
#include "gfx/compressed_image.h"
#include "gfx/image_codec.h"

namespace tarv {
namespace {

constexpr int kLiteral = 0;
constexpr int kCopy = 1;        // displacement, then a count
constexpr int kFromLeft = 43;   // predicted from N(0) = (0, -1)
constexpr int kFromAbove = 44;  // predicted from N(1) = (-1, 0)

// The decoder's adaptive symbol list, mirrored so that each symbol's
// current gamma number is known.
class SymbolList {
  public:
    SymbolList() : list_(fe_initial_list()) {
        for (size_t i = 0; i < list_.size(); ++i) pos_[list_[i]] = uint8_t(i);
    }
    // The gamma number is the symbol's list position plus 2, so the symbol at the front gets the
    // shortest code.
    uint64_t code(int symbol) const { return uint64_t(pos_[size_t(symbol)]) + 2; }
    void emit(BitWriter& out, int symbol) {
        size_t at = pos_[size_t(symbol)];
        out.gamma(at + 2);
        // After being written, the symbol moves two places toward the front, or one from position
        // 1; for example, a symbol at position 5 is written as 7 and moves to position 3.
        if (at == 1) {
            swap_at(0, 1);
        } else if (at >= 2) {
            swap_at(at, at - 1);
            swap_at(at - 1, at - 2);
        }
    }

  private:
    void swap_at(size_t a, size_t b) {
        std::swap(list_[a], list_[b]);
        pos_[list_[a]] = uint8_t(a);
        pos_[list_[b]] = uint8_t(b);
    }
    std::array<uint8_t, 163> list_;
    std::array<uint8_t, 163> pos_{};
};

}  // namespace

std::vector<uint8_t> encode_fe(int width, int height, const std::vector<uint32_t>& p,
                               bool with_alpha) {
    // Sizes outside 0..65535, or a pixel array shorter than width times height, give an empty
    // result.
    if (width < 0 || height < 0 || width > 65535 || height > 65535) return {};
    const int64_t w = width, total = int64_t(width) * height;
    if (int64_t(p.size()) < total) return {};
    BitWriter out;
    write_compressed_header(out, 'E', width, height, with_alpha);
    SymbolList symbols;

    for (int64_t i = 0; i < total;) {
        int64_t left = repeat_length(p, i, 1, total);
        int64_t above = w > 0 ? repeat_length(p, i, w, total) : 0;
        if (left >= 2 || above >= 2) {
            // When both runs have the same length, the left run is used.
            bool use_left = left >= above;
            int64_t n = use_left ? left : above;
            symbols.emit(out, kCopy);
            out.gamma(use_left ? 2 : 3);  // g1: same row / one row back
            out.gamma(2);                 // g2: one column left / same column
            out.gamma(uint64_t(n));
            i += n;
            continue;
        }
        uint32_t target = p[size_t(i)];
        int best_symbol = kLiteral;
        // A literal costs its symbol code plus 24 bits of colour.
        int best_cost = gamma_cost(symbols.code(kLiteral)) + 24;
        Differences diff{};
        if (i >= 1) {
            Differences d = split_difference(target, p[size_t(i - 1)]);
            int cost = gamma_cost(symbols.code(kFromLeft)) + d.cost;
            if (cost < best_cost) {
                best_cost = cost;
                best_symbol = kFromLeft;
                diff = d;
            }
        }
        if (w > 0 && i >= w) {
            Differences d = split_difference(target, p[size_t(i - w)]);
            int cost = gamma_cost(symbols.code(kFromAbove)) + d.cost;
            if (cost < best_cost) {
                best_symbol = kFromAbove;
                diff = d;
            }
        }
        symbols.emit(out, best_symbol);
        if (best_symbol == kLiteral) {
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
