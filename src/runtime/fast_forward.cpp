/*
 * Keeps the fast-forward state in the shell. Key events set or clear holder bits. set_holders
 * opens or closes a span, banks the gained time when a span ends, and silences the mixer while any
 * holder is down. The remaining functions convert between engine and platform time and ration
 * pictures during a span.
 */
#include "runtime/fast_forward.h"

#include "runtime/engine.h"

namespace tarv {

namespace {

// How often a picture is shown while fast-forwarding: often enough to see
// where the game is, seldom enough that drawing does not hold it back.
constexpr uint64_t kShowEveryMs = 50;

// Only a change between no holders and some holders starts or ends a span; adding the pad while
// the keyboard holds keeps the span going.
void set_holders(Engine& engine, unsigned holders) {
    FastForward& ff = engine.shell.fast_forward;
    if (holders == ff.holders) return;
    const uint64_t now = engine.platform.now_ms();
    if (ff.active() && holders == 0) {
        ff.gained_ms = fast_forward_gain(ff, now);
    } else if (!ff.active() && holders != 0) {
        ff.since_ms = now;
        ff.last_shown_ms = now;
    }
    ff.holders = holders;
    engine.sound.mixer.set_silenced(holders != 0);
}

}  // namespace

uint64_t fast_forward_gain(const FastForward& ff, uint64_t now_ms) {
    if (!ff.active() || now_ms < ff.since_ms) return ff.gained_ms;
    // With factor 8, a span of 100 ms so far adds 700 ms to the banked gain.
    return ff.gained_ms + (now_ms - ff.since_ms) * uint64_t(ff.factor - 1);
}

int64_t fast_forward_real_ms(const FastForward& ff, int64_t engine_ms) {
    if (!ff.active() || engine_ms <= 0) return engine_ms;
    // Rounds up: at factor 8, 10 engine ms take 2 platform ms, and 1 ms still takes 1.
    return (engine_ms + ff.factor - 1) / ff.factor;
}

bool fast_forward_key(Engine& engine, int vk, bool down) {
    FastForward& ff = engine.shell.fast_forward;
    unsigned bit = 0;
    if (vk == kFastForwardKeyboard) bit = 1;
    if (vk == kFastForwardVk) bit = 2;
    if (bit == 0 || ff.factor <= 1) return false;
    set_holders(engine, down ? ff.holders | bit : ff.holders & ~bit);
    return true;
}

void release_fast_forward(Engine& engine) {
    set_holders(engine, 0);
}

bool fast_forward_shows(FastForward& ff, uint64_t now_ms) {
    if (!ff.active()) return true;
    // Updates last_shown_ms only when a picture is allowed, so the gaps are measured from the last
    // shown picture.
    if (now_ms - ff.last_shown_ms < kShowEveryMs) return false;
    ff.last_shown_ms = now_ms;
    return true;
}

}  // namespace tarv
