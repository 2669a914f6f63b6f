// Processor identification, the clock figure `cpu_khz` and `copy_bytes`.
#pragma once

#include <cstddef>

#include "runtime/shell_state.h"

namespace tarv {

// Identifies the processor and measures its clock (a few tens of
// milliseconds against the steady clock; runs on a virtual clock keep the
// fixed figure 33000 so that they stay deterministic). Sets simd_flag from
// the vector unit, so the settings dialog can still turn it off afterwards.
void processor_check(ProcessorInfo& info, bool virtual_clock);

// Fills `info` from the raw identification registers (leaf 0: ebx, edx,
// ecx; leaf 1: eax, edx). Used by processor_check and by tests.
void apply_identification(ProcessorInfo& info, unsigned ebx0, unsigned edx0, unsigned ecx0,
                          unsigned eax1, unsigned edx1);

// The clock figure from a cycle count over a measured time; keeps the
// previous figure when the time is 0 or the result would be 0.
int measured_khz(int previous, unsigned long long cycles, unsigned long long microseconds);

// Plain byte copy of n bytes (the regions must not overlap). The vector path
// moves 8-byte blocks; both give the same bytes.
void copy_bytes(void* dst, const void* src, size_t n, bool simd = false);

}  // namespace tarv
