// The `mixervol` operation over the mixer's own lines: 0 master, 1 wave
// (the sampled channels), 2 synthesizer (MIDI), 3 CD audio. The lines live
// in the Mixer for the run, starting at full volume and unmuted.
#pragma once

#include <cstdint>

namespace tarv {

class Mixer;

// value -1 mutes the line; value >= 0 unmutes it and sets its volume
// (values above 65535 store 65535); lower values only read. Returns the
// volume read back, -1 when the line is muted, -2 for a line that does not
// exist.
int32_t mixer_volume(Mixer& mixer, int32_t line, int32_t value);

}  // namespace tarv
