#include "gfx/blend_rows.h"

#include <array>
#include <cstring>
#include <memory>

#include "gfx/cpu_features.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// GCC 12's AVX-512 header starts some intrinsics from a deliberately
// undefined register and then warns about it.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
#endif

namespace tarv::blend_rows {

void mix_keyed_plain(uint8_t* d, const uint8_t* s, int64_t n, int rate) {
    int32_t ts[256], td[256];
    for (int i = 0; i < 256; ++i) {
        ts[i] = i * rate;
        td[i] = i * (256 - rate);
    }
    for (int64_t i = 0; i < n; ++i, d += 4, s += 4) {
        if (s[0] == 0xFF && s[1] == 0 && s[2] == 0) continue;
        d[0] = uint8_t((td[d[0]] + ts[s[0]]) >> 8);
        d[1] = uint8_t((td[d[1]] + ts[s[1]]) >> 8);
        d[2] = uint8_t((td[d[2]] + ts[s[2]]) >> 8);
        d[3] = 0;
    }
}

namespace {

// 16777216 / W for every W a pair of alphas can give (0..255 * 255).
const uint32_t* reciprocals() {
    static const std::unique_ptr<uint32_t[]> table = [] {
        auto t = std::make_unique<uint32_t[]>(255 * 255 + 1);
        t[0] = 0;
        for (uint32_t w = 1; w <= 255 * 255; ++w) t[w] = 16777216u / w;
        return t;
    }();
    return table.get();
}

}  // namespace

uint32_t mix_alpha_pixel(uint32_t p1, uint32_t p2, uint32_t rate) {
    const uint32_t w1 = (p1 >> 24) * (255 - rate), w2 = (p2 >> 24) * rate, sum = w1 + w2;
    if (sum == 0) return 0;
    const uint32_t k = reciprocals()[sum];
    const uint32_t f1 = (k * w1) >> 16, f2 = (k * w2) >> 16;
    const uint32_t rb = ((p2 & 0x00FF00FF) * f2 + (p1 & 0x00FF00FF) * f1) & 0xFF00FF00;
    const uint32_t g = ((p2 & 0x0000FF00) * f2 + (p1 & 0x0000FF00) * f1) & 0x00FF0000;
    return ((rb + g) >> 8) + ((sum / 255) << 24);
}

void mix_alpha_plain(uint8_t* d, const uint8_t* a, const uint8_t* b, int64_t n, uint32_t rate) {
    uint32_t p1, p2, out;
    for (int64_t i = 0; i < n; ++i) {
        std::memcpy(&p1, a + i * 4, 4);
        std::memcpy(&p2, b + i * 4, 4);
        out = mix_alpha_pixel(p1, p2, rate);
        std::memcpy(d + i * 4, &out, 4);
    }
}

void mix_bytes_plain(uint8_t* d, const uint8_t* a, const uint8_t* b, int64_t n, int rate) {
    for (int64_t i = 0; i < n * 4; ++i) d[i] = uint8_t((a[i] * (256 - rate) + b[i] * rate) >> 8);
}

#if defined(__SSE2__)

namespace {

// Bytes of x and y mixed in 16-bit lanes: (x * wx + y * wy) >> 8, where
// wx + wy = 256 keeps every lane below 65536.
inline __m128i mix16(__m128i x, __m128i y, __m128i wx, __m128i wy) {
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), wx),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(y, zero), wy));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), wx),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(y, zero), wy));
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TARV_BLEND_AVX2 1

// The same kernels eight pixels at a time, for processors with AVX2 (chosen
// at run time). Each returns how many pixels it did (a multiple of 8).

__attribute__((target("avx2"))) inline __m256i mix16x(__m256i x, __m256i y, __m256i wx,
                                                      __m256i wy) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(x, zero), wx),
                                  _mm256_mullo_epi16(_mm256_unpacklo_epi8(y, zero), wy));
    __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(x, zero), wx),
                                  _mm256_mullo_epi16(_mm256_unpackhi_epi8(y, zero), wy));
    return _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
}

__attribute__((target("avx2"))) int64_t mix_keyed_avx2(uint8_t* d, const uint8_t* s, int64_t n,
                                                       int rate) {
    const __m256i wd = _mm256_set1_epi16(int16_t(256 - rate)),
                  ws = _mm256_set1_epi16(int16_t(rate));
    const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF), key = _mm256_set1_epi32(0x000000FF);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i vs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i * 4));
        __m256i vd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i * 4));
        __m256i mixed = _mm256_and_si256(mix16x(vd, vs, wd, ws), rgb);
        __m256i keyed = _mm256_cmpeq_epi32(_mm256_and_si256(vs, rgb), key);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i * 4),
                            _mm256_blendv_epi8(mixed, vd, keyed));
    }
    return i;
}

__attribute__((target("avx2"))) int64_t mix_bytes_avx2(uint8_t* d, const uint8_t* a,
                                                       const uint8_t* b, int64_t n, int rate) {
    const __m256i wa = _mm256_set1_epi16(int16_t(256 - rate)),
                  wb = _mm256_set1_epi16(int16_t(rate));
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i * 4));
        __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i * 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i * 4), mix16x(va, vb, wa, wb));
    }
    return i;
}

// The whole per-pixel formula for pixels whose alphas are not both 255.
// W1 and W2 fit 16-bit lanes. The reciprocal k = 16777216 / W is the float
// quotient truncated, which for every W in 1..65025 is the integer quotient
// (the tests check every W the alphas and rates can give). W = 0 gives an
// invalid conversion, but both products with k are 0 then, and so are the
// weights and the alpha.
// k * W <= 2^24, so the weights are the bytes 2..3 of k * W1 and k * W2,
// spread to both 16-bit halves of the pixel's lane. Because f1 + f2 <= 256,
// c1 * f1 + c2 * f2 <= 255 * 256 for every colour byte: the sums fit 16-bit
// lanes, which is also why the formula's packed 32-bit sums never carry
// from one byte into the next. The alpha W / 255 is the top byte of
// W * 65794 (exact for W <= 65025, and W * 65794 < 2^32).
#define TARV_WEIGHT_SPREAD 2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15

// This kernel computes more per byte than the processor's own prefetching
// anticipates: on whole screens it waited for memory about a quarter of the
// time. So it asks for both sources 256 pixels ahead, and for the
// destination line as one about to be written, which spares the wait to
// read it in. One 64-byte line of each per 16 pixels.
__attribute__((target("prfchw"))) inline void prefetch_ahead(uint8_t* d, const uint8_t* a,
                                                             const uint8_t* b, int64_t i) {
    // Addresses past the row's end are fine to prefetch (nothing faults),
    // but not to form as pointers, hence the integer arithmetic.
    const uintptr_t ahead = uintptr_t(i) * 4 + 256 * 4;
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(a) + ahead),
                 _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(b) + ahead),
                 _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(d) + ahead),
                 _MM_HINT_ET0);
}

__attribute__((target("avx2,prfchw"))) int64_t mix_alpha_avx2(uint8_t* d, const uint8_t* a,
                                                              const uint8_t* b, int64_t n,
                                                              uint32_t f1, uint32_t f2,
                                                              uint32_t rate) {
    const __m256i w1 = _mm256_set1_epi16(int16_t(f1)), w2 = _mm256_set1_epi16(int16_t(f2));
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
    const __m256i r1 = _mm256_set1_epi32(int32_t(255 - rate)),
                  r2 = _mm256_set1_epi32(int32_t(rate));
    const __m256i rb_mask = _mm256_set1_epi32(0x00FF00FF), g_mask = _mm256_set1_epi32(0x0000FF00);
    const __m256i by_255 = _mm256_set1_epi32(65794);
    const __m256i spread = _mm256_setr_epi8(TARV_WEIGHT_SPREAD, TARV_WEIGHT_SPREAD);
    const __m256 full = _mm256_set1_ps(16777216.0f);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        if ((i & 15) == 0) prefetch_ahead(d, a, b, i);
        const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i * 4));
        const __m256i p2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i * 4));
        if (_mm256_testc_si256(_mm256_and_si256(p1, p2), opaque)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i * 4),
                                _mm256_or_si256(mix16x(p1, p2, w1, w2), opaque));
            continue;
        }
        const __m256i x1 = _mm256_mullo_epi16(_mm256_srli_epi32(p1, 24), r1);
        const __m256i x2 = _mm256_mullo_epi16(_mm256_srli_epi32(p2, 24), r2);
        const __m256i sum = _mm256_add_epi32(x1, x2);
        const __m256i k = _mm256_cvttps_epi32(_mm256_div_ps(full, _mm256_cvtepi32_ps(sum)));
        const __m256i g1 = _mm256_shuffle_epi8(_mm256_mullo_epi32(k, x1), spread);
        const __m256i g2 = _mm256_shuffle_epi8(_mm256_mullo_epi32(k, x2), spread);
        const __m256i rb = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(p1, rb_mask), g1),
                             _mm256_mullo_epi16(_mm256_and_si256(p2, rb_mask), g2)),
            8);
        const __m256i g = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(p1, 8), g1),
                                           _mm256_mullo_epi16(_mm256_srli_epi16(p2, 8), g2));
        const __m256i alpha = _mm256_and_si256(_mm256_mullo_epi32(sum, by_255), opaque);
        const __m256i out =
            _mm256_or_si256(_mm256_or_si256(rb, _mm256_and_si256(g, g_mask)), alpha);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i * 4), out);
    }
    return i;
}

// mix16x sixteen pixels at a time.
__attribute__((target("avx512f,avx512bw"))) inline __m512i mix16z(__m512i x, __m512i y, __m512i wx,
                                                                  __m512i wy) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i lo = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(x, zero), wx),
                                        _mm512_mullo_epi16(_mm512_unpacklo_epi8(y, zero), wy));
    const __m512i hi = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(x, zero), wx),
                                        _mm512_mullo_epi16(_mm512_unpackhi_epi8(y, zero), wy));
    return _mm512_packus_epi16(_mm512_srli_epi16(lo, 8), _mm512_srli_epi16(hi, 8));
}

// The same sixteen pixels at a time with AVX-512.
__attribute__((target("avx512f,avx512bw,prfchw"))) int64_t mix_alpha_avx512(
    uint8_t* d, const uint8_t* a, const uint8_t* b, int64_t n, uint32_t f1, uint32_t f2,
    uint32_t rate) {
    const __m512i w1 = _mm512_set1_epi16(int16_t(f1)), w2 = _mm512_set1_epi16(int16_t(f2));
    const __m512i opaque = _mm512_set1_epi32(int32_t(0xFF000000u));
    const __m512i r1 = _mm512_set1_epi32(int32_t(255 - rate)),
                  r2 = _mm512_set1_epi32(int32_t(rate));
    const __m512i rb_mask = _mm512_set1_epi32(0x00FF00FF), g_mask = _mm512_set1_epi32(0x0000FF00);
    const __m512i by_255 = _mm512_set1_epi32(65794);
    const __m512i spread = _mm512_broadcast_i32x4(_mm_setr_epi8(TARV_WEIGHT_SPREAD));
    const __m512 full = _mm512_set1_ps(16777216.0f);
    // (x & y) | z as a bitwise truth table.
    constexpr int and_or = 0xEA;
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        prefetch_ahead(d, a, b, i);
        const __m512i p1 = _mm512_loadu_si512(a + i * 4);
        const __m512i p2 = _mm512_loadu_si512(b + i * 4);
        if (_mm512_cmpge_epu32_mask(_mm512_min_epu32(p1, p2), opaque) == 0xFFFF) {
            _mm512_storeu_si512(d + i * 4, _mm512_or_si512(mix16z(p1, p2, w1, w2), opaque));
            continue;
        }
        const __m512i x1 = _mm512_mullo_epi16(_mm512_srli_epi32(p1, 24), r1);
        const __m512i x2 = _mm512_mullo_epi16(_mm512_srli_epi32(p2, 24), r2);
        const __m512i sum = _mm512_add_epi32(x1, x2);
        const __m512i k = _mm512_cvttps_epi32(_mm512_div_ps(full, _mm512_cvtepi32_ps(sum)));
        const __m512i g1 = _mm512_shuffle_epi8(_mm512_mullo_epi32(k, x1), spread);
        const __m512i g2 = _mm512_shuffle_epi8(_mm512_mullo_epi32(k, x2), spread);
        const __m512i rb = _mm512_srli_epi16(
            _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(p1, rb_mask), g1),
                             _mm512_mullo_epi16(_mm512_and_si512(p2, rb_mask), g2)),
            8);
        const __m512i g = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_srli_epi16(p1, 8), g1),
                                           _mm512_mullo_epi16(_mm512_srli_epi16(p2, 8), g2));
        const __m512i alpha = _mm512_mullo_epi32(sum, by_255);
        const __m512i out = _mm512_ternarylogic_epi32(
            alpha, opaque, _mm512_ternarylogic_epi32(g, g_mask, rb, and_or), and_or);
        _mm512_storeu_si512(d + i * 4, out);
    }
    return i;
}
#undef TARV_WEIGHT_SPREAD

#endif

}  // namespace

void mix_keyed(uint8_t* d, const uint8_t* s, int64_t n, int rate) {
#ifdef TARV_BLEND_AVX2
    if (cpu::has_avx2()) {
        const int64_t done = mix_keyed_avx2(d, s, n, rate);
        d += done * 4;
        s += done * 4;
        n -= done;
    }
#endif
    const __m128i wd = _mm_set1_epi16(int16_t(256 - rate)), ws = _mm_set1_epi16(int16_t(rate));
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF), key = _mm_set1_epi32(0x000000FF);
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * 4));
        __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i * 4));
        __m128i mixed = _mm_and_si128(mix16(vd, vs, wd, ws), rgb);
        __m128i keyed = _mm_cmpeq_epi32(_mm_and_si128(vs, rgb), key);
        __m128i out = _mm_or_si128(_mm_and_si128(keyed, vd), _mm_andnot_si128(keyed, mixed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), out);
    }
    mix_keyed_plain(d + i * 4, s + i * 4, n - i, rate);
}

void mix_bytes(uint8_t* d, const uint8_t* a, const uint8_t* b, int64_t n, int rate) {
#ifdef TARV_BLEND_AVX2
    if (cpu::has_avx2()) {
        const int64_t done = mix_bytes_avx2(d, a, b, n, rate);
        d += done * 4;
        a += done * 4;
        b += done * 4;
        n -= done;
    }
#endif
    const __m128i wa = _mm_set1_epi16(int16_t(256 - rate)), wb = _mm_set1_epi16(int16_t(rate));
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i * 4));
        __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), mix16(va, vb, wa, wb));
    }
    mix_bytes_plain(d + i * 4, a + i * 4, b + i * 4, n - i, rate);
}

void mix_alpha(uint8_t* d, const uint8_t* a, const uint8_t* b, int64_t n, uint32_t rate) {
    // Both alphas 255: W = 65025 for every pixel, so the weights are fixed
    // and the packed-lane mix is a plain byte mix with alpha 255.
    const uint32_t k = 16777216u / 65025u;
    const uint32_t f1 = (k * 255 * (255 - rate)) >> 16, f2 = (k * 255 * rate) >> 16;
    const __m128i w1 = _mm_set1_epi16(int16_t(f1)), w2 = _mm_set1_epi16(int16_t(f2));
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
    int64_t i = 0;
#ifdef TARV_BLEND_AVX2
    if (cpu::has_avx512bw()) i = mix_alpha_avx512(d, a, b, n, f1, f2, rate);
    if (cpu::has_avx2()) i += mix_alpha_avx2(d + i * 4, a + i * 4, b + i * 4, n - i, f1, f2, rate);
#endif
    while (i + 4 <= n) {
        __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i * 4));
        __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i * 4));
        __m128i both = _mm_and_si128(_mm_and_si128(va, vb), opaque);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(both, opaque)) != 0xFFFF) {
            mix_alpha_plain(d + i * 4, a + i * 4, b + i * 4, 4, rate);
            i += 4;
            continue;
        }
        __m128i mixed = _mm_or_si128(mix16(va, vb, w1, w2), opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), mixed);
        i += 4;
    }
    mix_alpha_plain(d + i * 4, a + i * 4, b + i * 4, n - i, rate);
}

#else

void mix_alpha(uint8_t* d, const uint8_t* a, const uint8_t* b, int64_t n, uint32_t rate) {
    mix_alpha_plain(d, a, b, n, rate);
}

void mix_keyed(uint8_t* d, const uint8_t* s, int64_t n, int rate) {
    mix_keyed_plain(d, s, n, rate);
}
void mix_bytes(uint8_t* d, const uint8_t* a, const uint8_t* b, int64_t n, int rate) {
    mix_bytes_plain(d, a, b, n, rate);
}

#endif

}  // namespace tarv::blend_rows
