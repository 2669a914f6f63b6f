// Standard-library pieces that the C++ library of Debian's Emscripten
// (3.1.6) lacks and the engine uses; the browser build includes this before
// every source. Each is defined only where the library has none.
#pragma once

#include <bit>
#include <memory>
#include <type_traits>
#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
             is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {
template <class T>
    requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t n) {
    return unique_ptr<T>(new remove_extent_t<T>[n]);
}
template <class T>
    requires(!is_array_v<T>)
unique_ptr<T> make_unique_for_overwrite() {
    return unique_ptr<T>(new T);
}
}  // namespace std
#endif

// Floating-point <charconv>: the library has the integer forms only. These
// follow the standard forms closely enough for the assembler, the compiler
// and the decompiler, which check every text they write by reading it back.
#include <strings.h>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#if !defined(__cpp_lib_to_chars)
namespace std {
namespace tarv_compat {
// The length of the decimal number at the start of [first, last) in the
// standard's general form: [-]digits[.digits][e[+|-]digits], inf, nan. No
// leading blanks, no '+', no hexadecimal.
inline size_t real_length(const char* first, const char* last) {
    const char* p = first;
    if (p < last && *p == '-') ++p;
    for (const char* word : {"infinity", "inf", "nan"}) {
        const size_t n = strlen(word);
        if (size_t(last - p) >= n && strncasecmp(p, word, n) == 0) return size_t(p + n - first);
    }
    const char* digits = p;
    while (p < last && *p >= '0' && *p <= '9') ++p;
    bool any = p > digits;
    if (p < last && *p == '.') {
        const char* fraction = ++p;
        while (p < last && *p >= '0' && *p <= '9') ++p;
        any = any || p > fraction;
    }
    if (!any) return 0;
    if (p < last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q < last && (*q == '+' || *q == '-')) ++q;
        const char* exponent = q;
        while (q < last && *q >= '0' && *q <= '9') ++q;
        if (q > exponent) p = q;
    }
    return size_t(p - first);
}

template <class F>
from_chars_result from_chars_real(const char* first, const char* last, F& value) {
    const size_t n = real_length(first, last);
    if (n == 0) return {first, errc::invalid_argument};
    const string text(first, n);  // strtod needs the end of the text
    errno = 0;
    const F v = is_same_v<F, float> ? strtof(text.c_str(), nullptr) : strtod(text.c_str(), nullptr);
    // Subnormal results also set ERANGE; only zero and infinity are out of range.
    if (errno == ERANGE && (v == 0 || v - v != 0)) return {first + n, errc::result_out_of_range};
    value = v;
    return {first + n, errc{}};
}
}  // namespace tarv_compat

inline from_chars_result from_chars(const char* first, const char* last, double& value) {
    return tarv_compat::from_chars_real(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value) {
    return tarv_compat::from_chars_real(first, last, value);
}

// The shortest text that reads back as the same float, fixed or scientific,
// whichever is shorter (fixed on a tie).
inline to_chars_result to_chars(char* first, char* last, float value) {
    char sci[32];
    int digits = 0;
    for (; digits < 9; ++digits) {
        snprintf(sci, sizeof sci, "%.*e", digits, double(value));
        if (strtof(sci, nullptr) == value || value != value) break;
    }
    string text = sci;
    if (const char* e = strchr(sci, 'e')) {
        const int exponent = atoi(e + 1);
        char fixed[64];
        snprintf(fixed, sizeof fixed, "%.*f", digits > exponent ? digits - exponent : 0, double(value));
        if (strlen(fixed) <= text.size()) text = fixed;
    }
    if (text.size() > size_t(last - first)) return {last, errc::value_too_large};
    memcpy(first, text.data(), text.size());
    return {first + text.size(), errc{}};
}
}  // namespace std
#endif
