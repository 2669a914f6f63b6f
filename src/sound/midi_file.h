// Standard MIDI files (format 0, 1 or 2, also inside a RIFF "RMID" wrapper)
// read into one time-ordered list of events timed in output frames, with
// the tempo map applied. Hostile data never reads out of bounds: a track
// that breaks off ends where it breaks, and data that is not a MIDI file at
// all gives nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarv {

struct MidiEvent {
    uint64_t frame = 0;  // when it sounds, in output frames from the start
    uint8_t status = 0;  // a channel message's status byte, or 0xF0 for a system exclusive
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint32_t sysex_offset = 0;  // system exclusive bytes in MidiSong::sysex (no F0 / F7)
    uint32_t sysex_size = 0;
};

struct MidiSong {
    std::vector<MidiEvent> events;
    std::vector<uint8_t> sysex;
    uint64_t length_frames = 0;  // time of the last event of any track
};

// Larger files are refused: real songs are far smaller, and a bound keeps the
// event list's memory in proportion.
inline constexpr size_t kMaxMidiFileBytes = 16u << 20;

// The song in `data` timed at `rate` frames a second, or nothing when the
// data is not a playable MIDI file: no header, a format other than 0, 1 or
// 2, a zero time division, no track, a first track without a byte, too
// large. `problem` (may be null) then says which, in English.
std::optional<MidiSong> parse_midi(std::span<const uint8_t> data, uint32_t rate,
                                   std::string* problem = nullptr);

}  // namespace tarv
