#include "encoders/compressed_encoder.h"
#include "encoders/image_encoders.h"
#include "gfx/image_codec.h"

namespace tarv {
namespace {

// FD symbols have fixed gamma numbers.
struct FdSymbols {
    static uint64_t code(PixelSymbol s) {
        switch (s) {
            case PixelSymbol::literal:
                return 4;  // symbol 0
            case PixelSymbol::from_left:
                return 2;  // symbol 2: predicted from (0, -1)
            case PixelSymbol::from_above:
                return 5;  // symbol 3: predicted from (-1, 0)
            case PixelSymbol::copy:
                break;
        }
        return 3;  // symbol 38: copy run
    }
    static void emit(BitWriter& out, PixelSymbol s) { out.gamma(code(s)); }
};

}  // namespace

std::vector<uint8_t> encode_fd(int width, int height, const std::vector<uint32_t>& p,
                               bool with_alpha) {
    // An FD copy run's count is its length plus one.
    return encode_compressed<FdSymbols>('D', width, height, p, with_alpha, 1);
}

}  // namespace tarv
