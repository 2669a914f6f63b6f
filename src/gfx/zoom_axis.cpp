/*
 * Works out one axis of a scaled copy. Negative sizes are turned into a mirror flag, and only the
 * step indices whose source position lies inside the source are kept. The matching destination
 * offsets are clipped to the destination, and pos and rem are filled by walking step indices
 * upward with a quotient and a remainder.
 */
#include "gfx/zoom_axis.h"

#include <algorithm>

namespace tarv {
namespace {

__extension__ typedef __int128 wide;

// ceil(num / den) for num >= 0, den > 0, saturated to the int64 range.
int64_t ceil_div(wide num, wide den) {
    const wide q = (num + den - 1) / den;
    return q > wide(INT64_MAX) ? INT64_MAX : int64_t(q);
}

}  // namespace

bool zoom_axis(int64_t d, int64_t dsize, int64_t s, int64_t ssize, int64_t dst_extent,
               int64_t src_extent, ZoomAxis& a) {
    if (dsize == 0 || dst_extent <= 0 || src_extent <= 0) return false;
    a.mirror = false;
    if (dsize < 0) {
        d += dsize;
        dsize = -dsize;
        a.mirror = !a.mirror;
    }
    if (ssize < 0) {
        s += ssize;
        ssize = -ssize;
        a.mirror = !a.mirror;
    }
    a.d0 = d;
    a.dn = dsize;
    a.s0 = s;
    a.sn = ssize;
    // Step indices whose source position lies inside the source.
    int64_t ilo, ihi;
    if (ssize == 0) {
        ilo = 0;
        ihi = s >= 0 && s < src_extent ? dsize : 0;
    } else {
        // ilo is the smallest i with s + floor(i * ssize / dsize) >= 0, and ihi is the first i
        // that reaches src_extent; e.g. s = -3, dsize = 4, ssize = 2 gives ilo = 6, whose position
        // is -3 + 3 = 0.
        ilo = s >= 0 ? 0 : ceil_div(wide(-s) * dsize, ssize);
        ihi = src_extent - s <= 0 ? 0 : ceil_div(wide(src_extent - s) * dsize, ssize);
        ilo = std::min(ilo, dsize);
        ihi = std::min(ihi, dsize);
    }
    if (ilo >= ihi) return false;
    // Mirroring maps step index i to offset dsize - 1 - i, so [ilo, ihi) becomes [dsize - ihi,
    // dsize - ilo).
    int64_t klo = a.mirror ? dsize - ihi : ilo;
    int64_t khi = a.mirror ? dsize - ilo : ihi;
    klo = std::max(klo, -d);
    khi = std::min(khi, dst_extent - d);
    if (klo >= khi) return false;
    a.k0 = klo;
    a.k1 = khi;
    const int64_t n = khi - klo;
    a.pos.assign(size_t(n), 0);
    a.rem.assign(size_t(n), 0);
    // Walk the step indices upwards with remainder stepping.
    const int64_t ifirst = std::min(a.index(klo), a.index(khi - 1));
    const wide start = wide(ifirst) * ssize;
    int64_t q = int64_t(start / dsize) + s;
    int64_t e = int64_t(start % dsize);
    const int64_t qstep = ssize / dsize, rstep = ssize % dsize;
    for (int64_t m = 0; m < n; ++m) {
        const int64_t i = ifirst + m;
        // On a mirrored axis, rising i fills pos from its last slot backwards.
        const int64_t k = a.mirror ? dsize - 1 - i : i;
        a.pos[size_t(k - klo)] = int32_t(q);
        a.rem[size_t(k - klo)] = e;
        q += qstep;
        e += rstep;
        if (e >= dsize) {
            e -= dsize;
            ++q;
        }
    }
    return true;
}

}  // namespace tarv
