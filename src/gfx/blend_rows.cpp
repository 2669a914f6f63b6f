#include "gfx/blend_rows.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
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

}  // namespace

void mix_keyed(uint8_t* d, const uint8_t* s, int64_t n, int rate) {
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
    const __m128i wa = _mm_set1_epi16(int16_t(256 - rate)), wb = _mm_set1_epi16(int16_t(rate));
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i * 4));
        __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), mix16(va, vb, wa, wb));
    }
    mix_bytes_plain(d + i * 4, a + i * 4, b + i * 4, n - i, rate);
}

#else

void mix_keyed(uint8_t* d, const uint8_t* s, int64_t n, int rate) {
    mix_keyed_plain(d, s, n, rate);
}
void mix_bytes(uint8_t* d, const uint8_t* a, const uint8_t* b, int64_t n, int rate) {
    mix_bytes_plain(d, a, b, n, rate);
}

#endif

}  // namespace tarv::blend_rows
