// What the processor's vector unit offers, asked once and kept: the
// drawing kernels pick their widest form from these at run time, so one
// build runs on every x86-64 processor.
#pragma once

namespace tarv::cpu {

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
inline bool has_ssse3() {
    static const bool yes = __builtin_cpu_supports("ssse3");
    return yes;
}
inline bool has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
// AVX-512 with byte and word lanes.
inline bool has_avx512bw() {
    static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return yes;
}
#else
inline bool has_ssse3() {
    return false;
}
inline bool has_avx2() {
    return false;
}
inline bool has_avx512bw() {
    return false;
}
#endif

}  // namespace tarv::cpu
