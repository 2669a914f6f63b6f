#include "runtime/processor.h"

#include <chrono>
#include <cstdint>
#include <cstring>

#include "runtime/engine.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define TARV_X86 1
#endif

namespace tarv {

void apply_identification(ProcessorInfo& info, unsigned ebx0, unsigned edx0, unsigned ecx0,
                          unsigned eax1, unsigned edx1) {
    std::memcpy(info.vendor.data(), &ebx0, 4);
    std::memcpy(info.vendor.data() + 4, &edx0, 4);
    std::memcpy(info.vendor.data() + 8, &ecx0, 4);
    info.vendor[12] = 0;
    info.stepping = int32_t(eax1 & 15);
    info.model = int32_t((eax1 >> 4) & 15);
    info.family = int32_t((eax1 >> 8) & 15);
    info.features = edx1;
    info.simd_flag = (edx1 & 0x800000) ? 1 : 0;
    info.tsc_flag = (edx1 & 0x10) ? 1 : 0;
}

int measured_khz(int previous, unsigned long long cycles, unsigned long long microseconds) {
    if (microseconds == 0) return previous;
    const unsigned long long khz =
        cycles / microseconds * 1000ULL + cycles % microseconds * 1000ULL / microseconds;
    if (khz == 0 || khz > 0x7FFFFFFFULL) return previous;
    return int(khz);
}

namespace {

// The fallback measurement: a fixed loop of dependent additions, timed.
// Sized for a few tens of milliseconds on a current processor.
int loop_khz(int previous) {
    using clock = std::chrono::steady_clock;
    constexpr unsigned kRounds = 1000000;
    volatile uint32_t sink = 0;
    const auto t0 = clock::now();
    uint32_t a = sink;
    for (unsigned i = 0; i < kRounds; ++i) {
        // 33 dependent additions per round.
        for (int k = 0; k < 33; ++k) a = a + uint32_t(k) + (a >> 7);
    }
    sink = a;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - t0);
    // 33 million additions counted as cycles: one addition a cycle.
    return measured_khz(previous, 33ULL * kRounds, (unsigned long long)us.count());
}

}  // namespace

void processor_check(ProcessorInfo& info, bool virtual_clock) {
    info.simd_flag = 0;
    info.tsc_flag = 0;
#ifdef TARV_X86
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        const unsigned ebx0 = ebx, ecx0 = ecx, edx0 = edx;
        unsigned eax1 = 0, edx1 = 0;
        if (eax >= 1 && __get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
            eax1 = eax;
            edx1 = edx;
        }
        apply_identification(info, ebx0, edx0, ecx0, eax1, edx1);
    } else {
        info.family = 4;
    }
    if (virtual_clock) return;  // headless: keep the fixed figure
    if (info.tsc_flag) {
        // Count time-stamp ticks over about 20 ms of the steady clock.
        using clock = std::chrono::steady_clock;
        const auto t0 = clock::now();
        const unsigned long long c0 = __rdtsc();
        auto t1 = t0;
        while (t1 - t0 < std::chrono::milliseconds(20)) t1 = clock::now();
        const unsigned long long c1 = __rdtsc();
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count();
        info.cpu_khz = measured_khz(info.cpu_khz, c1 - c0, (unsigned long long)us);
        return;
    }
#else
    // No identification instruction: the signature of a processor without one.
    info.family = 4;
    info.model = 0;
    info.stepping = 0;
    info.features = 0;
#if defined(__aarch64__) || defined(__ARM_NEON)
    info.simd_flag = 1;  // the vector unit every such processor has
#endif
#endif
    if (virtual_clock) return;
    info.cpu_khz = loop_khz(info.cpu_khz);
}

void copy_bytes(void* dst, const void* src, size_t n, bool simd) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    if (simd) {
        for (; n >= 8; n -= 8, d += 8, s += 8) {
            uint64_t block;
            std::memcpy(&block, s, 8);
            std::memcpy(d, &block, 8);
        }
        for (; n > 0; --n) *d++ = *s++;
        return;
    }
    // Align the destination to 4 bytes, move words, finish with the tail.
    if ((reinterpret_cast<uintptr_t>(d) & 1) && n >= 1) {
        *d++ = *s++;
        --n;
    }
    if ((reinterpret_cast<uintptr_t>(d) & 2) && n >= 2) {
        std::memcpy(d, s, 2);
        d += 2, s += 2, n -= 2;
    }
    for (; n >= 4; n -= 4, d += 4, s += 4) std::memcpy(d, s, 4);
    if (n >= 2) {
        std::memcpy(d, s, 2);
        d += 2, s += 2, n -= 2;
    }
    if (n) *d = *s;
}

}  // namespace tarv
