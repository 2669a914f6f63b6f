#include "gfx/blend_rows.h"

#include <array>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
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
bool have_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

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

// The whole per-pixel formula in 32-bit lanes. The reciprocal is the float
// quotient 2^24 / W truncated: for every W in 1..65025 that is exactly the
// integer quotient (checked for each W once, when the kernel was written),
// so no correction step is needed. W / 255 comes from a multiply and shift
// that is exact for W <= 65025.
__attribute__((target("avx2"))) int64_t mix_alpha_avx2(uint8_t* d, const uint8_t* a,
                                                       const uint8_t* b, int64_t n, uint32_t f1,
                                                       uint32_t f2, uint32_t rate) {
    const __m256i w1 = _mm256_set1_epi16(int16_t(f1)), w2 = _mm256_set1_epi16(int16_t(f2));
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
    const __m256i r1 = _mm256_set1_epi32(int32_t(255 - rate)),
                  r2 = _mm256_set1_epi32(int32_t(rate));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i rb_mask = _mm256_set1_epi32(0x00FF00FF), g_mask = _mm256_set1_epi32(0x0000FF00);
    const __m256 full_f = _mm256_set1_ps(16777216.0f);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i * 4));
        __m256i p2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i * 4));
        __m256i both = _mm256_and_si256(_mm256_and_si256(p1, p2), opaque);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(both, opaque)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i * 4),
                                _mm256_or_si256(mix16x(p1, p2, w1, w2), opaque));
            continue;
        }
        const __m256i x1 = _mm256_mullo_epi32(_mm256_srli_epi32(p1, 24), r1);
        const __m256i x2 = _mm256_mullo_epi32(_mm256_srli_epi32(p2, 24), r2);
        const __m256i sum = _mm256_add_epi32(x1, x2);
        const __m256i safe = _mm256_max_epi32(sum, one);
        const __m256i k = _mm256_cvttps_epi32(_mm256_div_ps(full_f, _mm256_cvtepi32_ps(safe)));
        const __m256i g1 = _mm256_srli_epi32(_mm256_mullo_epi32(k, x1), 16);
        const __m256i g2 = _mm256_srli_epi32(_mm256_mullo_epi32(k, x2), 16);
        const __m256i rb = _mm256_andnot_si256(
            rb_mask, _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(p2, rb_mask), g2),
                                      _mm256_mullo_epi32(_mm256_and_si256(p1, rb_mask), g1)));
        const __m256i g = _mm256_and_si256(
            _mm256_set1_epi32(0x00FF0000),
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(p2, g_mask), g2),
                             _mm256_mullo_epi32(_mm256_and_si256(p1, g_mask), g1)));
        const __m256i alpha = _mm256_slli_epi32(
            _mm256_srli_epi32(_mm256_mullo_epi32(sum, _mm256_set1_epi32(32897)), 23), 24);
        // W = 0 needs no mask: both weights and the alpha are 0 then.
        const __m256i out = _mm256_add_epi32(_mm256_srli_epi32(_mm256_add_epi32(rb, g), 8), alpha);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i * 4), out);
    }
    return i;
}
#endif

}  // namespace

void mix_keyed(uint8_t* d, const uint8_t* s, int64_t n, int rate) {
#ifdef TARV_BLEND_AVX2
    if (have_avx2()) {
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
    if (have_avx2()) {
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
    if (have_avx2()) i = mix_alpha_avx2(d, a, b, n, f1, f2, rate);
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
