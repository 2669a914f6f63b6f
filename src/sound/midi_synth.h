// The General MIDI synthesizer: a FluidSynth synth with one SoundFont and
// no audio driver of its own; it renders on request, 44100 Hz stereo
// 16-bit, into the caller's buffer, so the output follows whatever clock
// pulls it and the same events always give the same samples.
//
// A synth's effects and modulators keep running state, so every play gets
// a new synth: the same song then always gives the same samples. Loading the
// SoundFont again while the previous synth still holds it shares its sample
// data instead of reading it again.
//
// One thread at a time: the script thread sets a play up, then the
// streaming side renders under the sound state's streaming lock.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/midi_file.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace tarv {

// The SoundFont to load: `chosen` when given, else the first of the
// General MIDI SoundFonts Debian installs (fluid-soundfont-gm, then
// timgm6mb-soundfont) that exists; empty when there is none.
std::string find_soundfont(const std::string& chosen);

class MidiSynth {
  public:
    // A synth with the SoundFont loaded, or null with `error` set.
    static std::unique_ptr<MidiSynth> open(const std::string& soundfont, std::string& error);
    ~MidiSynth();
    MidiSynth(const MidiSynth&) = delete;
    MidiSynth& operator=(const MidiSynth&) = delete;

    // Every sounding note released (as at a jump in the song).
    void notes_off();
    void send(const MidiEvent& event, const uint8_t* sysex);
    // Writes `frames` interleaved stereo frames. Samples are rounded from
    // the synth's float output without dither, so they depend only on the
    // events sent since the last reset.
    void render(int16_t* stereo, int frames);

    fluid_synth_t* synth() { return synth_; }

  private:
    MidiSynth() = default;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    std::vector<float> left_, right_;
};

// Settings shared by the engine's synth and anything that must render
// exactly like it (the benchmark's bare renderer).
void set_midi_synth_settings(fluid_settings_t* settings);

// The synthesizer's float output as interleaved 16-bit stereo, rounded to
// the nearest sample, so that the desktop's and the browser's synthesizers
// give the same samples for the same float output.
inline void stereo_from_synth(const float* left, const float* right, int16_t* stereo, int frames) {
    for (int i = 0; i < frames; ++i) {
        stereo[2 * i] = int16_t(std::lrint(std::clamp(left[i] * 32767.0f, -32768.0f, 32767.0f)));
        stereo[2 * i + 1] = int16_t(std::lrint(std::clamp(right[i] * 32767.0f, -32768.0f, 32767.0f)));
    }
}

}  // namespace tarv
