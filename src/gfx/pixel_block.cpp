#include "gfx/pixel_block.h"

#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tarv {
namespace {

constexpr size_t kLineAlign = 64;
constexpr size_t kSlack = 16;
constexpr size_t kHugePage = size_t(1) << 21;
constexpr size_t kMaxColour = 16;
constexpr size_t kColourStep = 4096 + 64;

uint8_t* align_up(uint8_t* p, size_t alignment) {
    const uintptr_t addr = reinterpret_cast<uintptr_t>(p);
    return p + ((alignment - (addr & (alignment - 1))) & (alignment - 1));
}

}  // namespace

uint8_t* allocate_pixel_block(std::unique_ptr<uint8_t[]>& raw, size_t bytes, bool zero) {
    raw.reset();
    const bool huge = bytes >= kHugePage;
    const size_t reserve = huge ? kHugePage + kMaxColour * kColourStep : kLineAlign;
    if (bytes > SIZE_MAX - reserve - kSlack) return nullptr;
    // The bytes before the pixels are never touched, so on a large block
    // they cost address space only.
    raw.reset(new (std::nothrow) uint8_t[bytes + reserve + kSlack]);
    if (!raw) return nullptr;
    if (!huge) {
        uint8_t* pixels = align_up(raw.get(), kLineAlign);
        if (zero) std::memset(pixels, 0, bytes + kSlack);
        return pixels;
    }
    uint8_t* base = align_up(raw.get(), kHugePage);
    // Large blocks starting at the same offset in their huge pages would
    // meet in the same cache sets whenever a loop walks two of them side
    // by side, so each starts a few pages and a line further on, by an
    // amount taken from where it lies.
    const size_t colour = (reinterpret_cast<uintptr_t>(base) >> 21) % kMaxColour;
    uint8_t* pixels = base + colour * kColourStep;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Whole huge pages only; a refusal just leaves ordinary pages.
    const size_t span = (size_t(pixels - base) + bytes) & ~(kHugePage - 1);
    if (madvise(base, span, MADV_HUGEPAGE) == 0) {
        // Memory handed back by an earlier block may still be held in
        // ordinary pages, which the advice alone does not replace. Its
        // contents mean nothing yet, so let them go: the first touch then
        // takes a huge page.
        (void)madvise(base, span, MADV_DONTNEED);
    }
#endif
    if (zero) std::memset(pixels, 0, bytes + kSlack);
    return pixels;
}

}  // namespace tarv
