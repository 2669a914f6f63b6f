#include <array>

#include "encoders/compressed_encoder.h"
#include "gfx/compressed_image.h"
#include "encoders/image_encoders.h"
#include "gfx/image_codec.h"

namespace tarv {
namespace {

// The FE symbol that stands for each choice of the pixel pass.
constexpr int fe_symbol(PixelSymbol s) {
    switch (s) {
        case PixelSymbol::literal:
            return 0;
        case PixelSymbol::copy:
            return 1;  // displacement, then a count
        case PixelSymbol::from_left:
            return 43;  // predicted from N(0) = (0, -1)
        case PixelSymbol::from_above:
            break;
    }
    return 44;  // predicted from N(1) = (-1, 0)
}

// The decoder's adaptive symbol list, mirrored so that each symbol's
// current gamma number is known.
class SymbolList {
  public:
    SymbolList() : list_(fe_initial_list()) {
        for (size_t i = 0; i < list_.size(); ++i) pos_[list_[i]] = uint8_t(i);
    }
    uint64_t code(PixelSymbol s) const { return uint64_t(pos_[size_t(fe_symbol(s))]) + 2; }
    void emit(BitWriter& out, PixelSymbol s) {
        size_t at = pos_[size_t(fe_symbol(s))];
        out.gamma(at + 2);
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
    return encode_compressed<SymbolList>('E', width, height, p, with_alpha, 0);
}

}  // namespace tarv
