// The synthesizer of the browser build: FluidSynth compiled to WebAssembly
// as a module of its own beside the engine (the page's libfluidsynth.js),
// called through midi_synth_web.js. The synth and settings pointers held
// here point into that module's memory. Every call is synchronous except
// the first open, which waits (returning to the browser) while the page
// loads the module and the SoundFont.
#include <algorithm>
#include <cmath>

#include "sound/midi_synth.h"

extern "C" {
// The synth for `soundfont`, with its settings in `*settings`; 0 with the
// reason in `error` when it cannot be made.
int tarv_midi_open(const char* soundfont, int* settings, char* error, int error_capacity);
void tarv_midi_close(int synth, int settings);
void tarv_midi_settings(int settings);
void tarv_midi_send(int synth, int status, int data1, int data2);
void tarv_midi_sysex(int synth, const uint8_t* bytes, int size);
void tarv_midi_notes_off(int synth);
void tarv_midi_render(int synth, int frames, float* left, float* right);
}

namespace tarv {
namespace {

// What the page plays MIDI with when no SoundFont is named: the one the
// player picked (kept in the browser's storage), else the site's own.
constexpr const char* kPageSoundFont = "(the page's SoundFont)";

int handle(const void* p) {
    return int(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

std::string find_soundfont(const std::string& chosen) {
    return chosen.empty() ? kPageSoundFont : chosen;
}

void set_midi_synth_settings(fluid_settings_t* settings) {
    tarv_midi_settings(handle(settings));
}

std::unique_ptr<MidiSynth> MidiSynth::open(const std::string& soundfont, std::string& error) {
    if (soundfont.empty()) {
        error = "no SoundFont";
        return nullptr;
    }
    int settings = 0;
    char reason[256] = {};
    const int synth = tarv_midi_open(soundfont.c_str(), &settings, reason, int(sizeof reason));
    if (!synth) {
        error = reason;
        return nullptr;
    }
    std::unique_ptr<MidiSynth> m(new MidiSynth);
    m->settings_ = reinterpret_cast<fluid_settings_t*>(uintptr_t(settings));
    m->synth_ = reinterpret_cast<fluid_synth_t*>(uintptr_t(synth));
    return m;
}

MidiSynth::~MidiSynth() {
    if (synth_ || settings_) tarv_midi_close(handle(synth_), handle(settings_));
}

void MidiSynth::notes_off() {
    tarv_midi_notes_off(handle(synth_));
}

void MidiSynth::send(const MidiEvent& e, const uint8_t* sysex) {
    if ((e.status & 0xF0) == 0xF0) {
        if (sysex && e.sysex_size > 0) tarv_midi_sysex(handle(synth_), sysex, int(e.sysex_size));
        return;
    }
    tarv_midi_send(handle(synth_), e.status, e.data1, e.data2);
}

void MidiSynth::render(int16_t* stereo, int frames) {
    constexpr int kScratchFrames = 1024;
    if (left_.empty()) {
        left_.resize(kScratchFrames);
        right_.resize(kScratchFrames);
    }
    while (frames > 0) {
        const int n = std::min(frames, kScratchFrames);
        tarv_midi_render(handle(synth_), n, left_.data(), right_.data());
        stereo_from_synth(left_.data(), right_.data(), stereo, n);
        stereo += 2 * n;
        frames -= n;
    }
}

}  // namespace tarv
