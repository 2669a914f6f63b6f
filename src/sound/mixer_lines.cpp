/*
 * Carries out a mixervol request on one Mixer line: it reads the line, changes it according to the
 * sign of the value, and returns the setting read back, so a capped volume is reported as stored.
 */
#include "sound/mixer_lines.h"

#include "sound/mixer.h"

namespace tarv {

int32_t mixer_volume(Mixer& mixer, int32_t line, int32_t value) {
    if (line < 0 || line >= Mixer::kLines) return -2;
    const auto which = MixerLine(line);
    Mixer::LineLevel level = mixer.line(which);
    if (value == -1) {
        level.muted = true;
        mixer.set_line(which, level);
    } else if (value >= 0) {
        level.muted = false;
        level.volume = uint32_t(value);
        mixer.set_line(which, level);
    }
    const Mixer::LineLevel now = mixer.line(which);
    return now.muted ? -1 : int32_t(now.volume);
}

}  // namespace tarv
