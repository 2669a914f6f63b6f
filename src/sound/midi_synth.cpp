/*
 * Wraps a FluidSynth synth that renders only on request. open checks the SoundFont file, builds
 * the settings and the synth, then loads the SoundFont. send maps each parsed MidiEvent to the
 * matching FluidSynth call. render pulls float output in slices of at most 1024 frames through
 * reused scratch buffers and converts it to interleaved 16-bit stereo. notes_off releases pedal
 * and notes on all 16 channels.
 */
#include "sound/midi_synth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "sound/mixer.h"

namespace tarv {

std::string find_soundfont(const std::string& chosen) {
    // An explicit choice is returned even if the file is absent; open then reports it as not
    // found.
    if (!chosen.empty()) return chosen;
    for (const char* path :
         {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"}) {
        std::error_code ec;
        // The error_code overload turns a missing or unreadable path into false instead of an
        // exception.
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return {};
}

void set_midi_synth_settings(fluid_settings_t* s) {
    fluid_settings_setnum(s, "synth.sample-rate", double(Mixer::kRate));
    fluid_settings_setint(s, "synth.cpu-cores", 1);  // no worker threads: the same order every run
    fluid_settings_setint(s, "synth.threadsafe-api", 0);  // one user at a time (see the header)
    fluid_settings_setint(s, "synth.lock-memory", 0);     // a large SoundFont need not be pinned
    fluid_settings_setint(s, "synth.dynamic-sample-loading", 0);
}

std::unique_ptr<MidiSynth> MidiSynth::open(const std::string& soundfont, std::string& error) {
    if (soundfont.empty()) {
        error = "no SoundFont: give one with --soundfont FILE or install fluid-soundfont-gm";
        return nullptr;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(soundfont, ec)) {
        error = "SoundFont " + soundfont + " not found";
        return nullptr;
    }
    // The constructor is private, so make_unique cannot be used. Every early return below frees m,
    // and the destructor's null checks skip whatever was never created.
    std::unique_ptr<MidiSynth> m(new MidiSynth);
    m->settings_ = new_fluid_settings();
    if (!m->settings_) {
        error = "the synthesizer could not be set up";
        return nullptr;
    }
    set_midi_synth_settings(m->settings_);
    m->synth_ = new_fluid_synth(m->settings_);
    if (!m->synth_) {
        error = "the synthesizer could not be set up";
        return nullptr;
    }
    // The final 1 asks FluidSynth to reset presets to the newly loaded font.
    if (fluid_synth_sfload(m->synth_, soundfont.c_str(), 1) == FLUID_FAILED) {
        error = "SoundFont " + soundfont + " could not be loaded";
        return nullptr;
    }
    return m;
}

MidiSynth::~MidiSynth() {
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
}

namespace {
constexpr int kScratchFrames = 1024;
}  // namespace

void MidiSynth::notes_off() {
    for (int ch = 0; ch < 16; ++ch) {
        fluid_synth_cc(synth_, ch, 64, 0);  // sustain pedal up, or held notes would hang on
        fluid_synth_all_notes_off(synth_, ch);
    }
}

void MidiSynth::send(const MidiEvent& e, const uint8_t* sysex) {
    // The low nibble is the channel. For system exclusive (0xF0) it is computed but unused.
    const int ch = e.status & 0x0F;
    switch (e.status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(synth_, ch, e.data1);
            break;
        case 0x90:
            // A note-on with velocity 0 is a note-off in MIDI.
            if (e.data2 == 0) {
                fluid_synth_noteoff(synth_, ch, e.data1);
            } else {
                fluid_synth_noteon(synth_, ch, e.data1, e.data2);
            }
            break;
        case 0xA0:
            fluid_synth_key_pressure(synth_, ch, e.data1, e.data2);
            break;
        case 0xB0:
            fluid_synth_cc(synth_, ch, e.data1, e.data2);
            break;
        case 0xC0:
            fluid_synth_program_change(synth_, ch, e.data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(synth_, ch, e.data1);
            break;
        case 0xE0:
            // Two 7-bit bytes form the 14-bit bend: data1 0x00 and data2 0x40 give 8192, the
            // centre.
            fluid_synth_pitch_bend(synth_, ch, e.data1 | e.data2 << 7);
            break;
        case 0xF0:
            // sysex points at this event's bytes in MidiSong::sysex. The null response arguments
            // ask for no reply.
            if (sysex && e.sysex_size > 0) {
                fluid_synth_sysex(synth_, reinterpret_cast<const char*>(sysex), int(e.sysex_size),
                                  nullptr, nullptr, nullptr, 0);
            }
            break;
        default:
            break;
    }
}

void MidiSynth::render(int16_t* stereo, int frames) {
    // The scratch buffers are allocated on the first render and reused afterwards.
    if (left_.empty()) {
        left_.resize(kScratchFrames);
        right_.resize(kScratchFrames);
    }
    while (frames > 0) {
        // A 2500-frame request renders as slices of 1024, 1024 and 452 frames. stereo advances two
        // samples per frame.
        const int n = std::min(frames, kScratchFrames);
        // Separate channel buffers: offset 0 and stride 1 write each channel contiguously.
        fluid_synth_write_float(synth_, n, left_.data(), 0, 1, right_.data(), 0, 1);
        stereo_from_synth(left_.data(), right_.data(), stereo, n);
        stereo += 2 * n;
        frames -= n;
    }
}

}  // namespace tarv
