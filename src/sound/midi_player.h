// MIDI playback as scripts see it: a sequencer device that is open while a
// song plays, the last song's path and repeat value, and the end report
// that arrives with the window's other messages. The play marker lives in
// SoundState (the commands set it); the enable flag is the settings'
// and is passed in.
//
// repeat 1 loops the song from 16 ms for ever; any other value plays it
// once, and the device closes when its end is reported. A song that cannot
// be opened (missing, not a MIDI file, no SoundFont) or played (no audio
// output) turns MIDI off: the enable flag drops to 0.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "sound/media_stream.h"
#include "sound/midi_synth.h"

namespace tarv {

class Platform;
class SoundState;
struct ErrorLog;

struct MidiState {
    uint32_t device = 0;  // the open sequencer, 0 when closed
    std::filesystem::path last_path;
    int32_t repeat = 0;
    std::string soundfont;             // --soundfont, empty for the standard places
    std::unique_ptr<MidiSynth> synth;  // the last play's, until the next play replaces it
    bool synth_failed = false;         // reported once; MIDI cannot open after that
    std::unique_ptr<MediaStream> stream;
};

// What a play came to: the device id, or 0 when nothing plays; and when a
// play was tried and failed (which turns MIDI off), why, in English.
struct MidiPlay {
    uint32_t device = 0;
    std::string failure;
};

// Plays the file at `path`.
MidiPlay midi_play(SoundState& sound, Platform& platform, ErrorLog& log,
                   const std::filesystem::path& path, int32_t repeat, int32_t& enable);
// Closes the device (the marker is the command's business).
void midi_stop(SoundState& sound);
// Plays the last song again when the marker is set.
MidiPlay midi_resume(SoundState& sound, Platform& platform, ErrorLog& log, int32_t& enable);
// The end report of device `device`: a finished single play closes it.
void midi_notify(SoundState& sound, uint32_t device, bool successful);

}  // namespace tarv
