// Hostile MIDI files: reading them and playing the events through the
// synthesizer's event path must never crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sound/midi_file.h"
#include "sound/midi_source.h"
#include "sound/midi_synth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    const auto song = parse_midi(std::span<const uint8_t>(data, size), 44100);
    if (!song) return 0;
    uint64_t last = 0;
    for (const MidiEvent& e : song->events) {
        // Events come in time order and their bytes lie inside the song.
        if (e.frame < last) __builtin_trap();
        last = e.frame;
        if (uint64_t(e.sysex_offset) + e.sysex_size > song->sysex.size()) __builtin_trap();
    }
    // Playing: a short render sends the events of the first half second
    // to the synthesizer, looping short songs.
    static std::unique_ptr<MidiSynth> synth = [] {
        std::string error;
        return MidiSynth::open(find_soundfont(""), error);
    }();
    if (!synth) return 0;
    MidiSource source(*song, *synth, true);
    int16_t out[2048 * 2];
    for (int k = 0; k < 10; ++k) source.read(out, 2048);
    return 0;
}
