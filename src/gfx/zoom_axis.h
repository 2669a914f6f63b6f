// One axis of a scaled copy: mirroring, the source position of every drawn
// destination column (or row) by remainder stepping, and clipping against
// both frames. Shared by the nearest-neighbour and the filtered scaling.
#pragma once

#include <cstdint>
#include <vector>

namespace tarv {

struct ZoomAxis {
    int64_t d0 = 0, dn = 0;    // destination start and size after mirroring (dn > 0)
    int64_t s0 = 0, sn = 0;    // source start and size after mirroring (sn >= 0)
    bool mirror = false;       // destination offsets run against the source
    int64_t k0 = 0, k1 = 0;    // drawn destination offsets, counted from d0
    std::vector<int32_t> pos;  // source position of offset k0 + n
    std::vector<int64_t> rem;  // (i * sn) mod dn of that offset's step index i

    int64_t count() const { return k1 - k0; }
    // The step index of destination offset k: mirrored axes count backwards.
    int64_t index(int64_t k) const { return mirror ? dn - 1 - k : k; }
};

// A negative size puts its rectangle before the given point ([d + size, d));
// exactly one negative size mirrors the copy. Step index i reads source
// position s0 + floor(i * sn / dn). Only offsets whose destination lies in
// 0..dst_extent-1 and whose source lies in 0..src_extent-1 are kept.
// False when nothing is left to draw.
bool zoom_axis(int64_t d, int64_t dsize, int64_t s, int64_t ssize, int64_t dst_extent,
               int64_t src_extent, ZoomAxis& axis);

}  // namespace tarv
