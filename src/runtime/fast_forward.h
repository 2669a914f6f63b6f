// Fast-forward: while the player holds the fast-forward key (Tab) or a
// gamepad's trigger, the engine clock runs `factor` times as fast as the
// platform clock, so waits, wake times and everything timed by the clock
// pass that much sooner; the main loop then sleeps that much less, shows
// at most a picture every few dozen milliseconds so drawing keeps up, and
// the sound is silenced for the span. The time gained stays gained: the
// engine clock never runs backwards. A factor of 1 turns it off, and a run
// that never holds the key sees exactly the platform clock.
#pragma once

#include <cstdint>

#include "platform/gamepad_map.h"

namespace tarv {

struct Engine;

// The keyboard's fast-forward key: Tab. A gamepad's fast-forward button
// sends kFastForwardVk.
inline constexpr int kFastForwardKeyboard = 0x09;

struct FastForward {
    int factor = 8;
    unsigned holders = 0;        // bit 0 the keyboard, bit 1 a gamepad
    uint64_t since_ms = 0;       // platform time the current span began
    uint64_t gained_ms = 0;      // engine time gained in the spans before
    uint64_t last_shown_ms = 0;  // platform time of the last picture shown in a span

    bool active() const { return holders != 0; }
};

// Engine milliseconds gained over the platform clock by `now_ms`.
uint64_t fast_forward_gain(const FastForward& ff, uint64_t now_ms);

// Platform milliseconds in which `engine_ms` of the engine clock pass.
int64_t fast_forward_real_ms(const FastForward& ff, int64_t engine_ms);

// A key event of the fast-forward keys: true when it was one (and is then
// the fast-forward's alone: the game does not see it typed).
bool fast_forward_key(Engine& engine, int vk, bool down);

// Ends every span (the window lost the focus: keys held then are not seen
// going up).
void release_fast_forward(Engine& engine);

// True when the main loop should show this pass's picture: always outside
// a span, at most every few dozen milliseconds inside one.
bool fast_forward_shows(FastForward& ff, uint64_t now_ms);

}  // namespace tarv
