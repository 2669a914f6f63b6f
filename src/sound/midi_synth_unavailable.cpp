// The synthesizer of a build without FluidSynth (the browser build, for
// now): no synth opens, and the reason says so; MIDI music stays silent as
// it does without a SoundFont.
#include "sound/midi_synth.h"

#include <algorithm>

namespace tarv {

std::string find_soundfont(const std::string& chosen) {
    return chosen;
}

void set_midi_synth_settings(fluid_settings_t*) {}

std::unique_ptr<MidiSynth> MidiSynth::open(const std::string&, std::string& error) {
    error = "MIDI music is not available in this build";
    return nullptr;
}

MidiSynth::~MidiSynth() = default;
void MidiSynth::notes_off() {}
void MidiSynth::send(const MidiEvent&, const uint8_t*) {}
void MidiSynth::render(int16_t* stereo, int frames) {
    std::fill(stereo, stereo + 2 * frames, int16_t(0));
}

}  // namespace tarv
