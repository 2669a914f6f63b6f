#include "sound/midi_source.h"

#include <algorithm>

#include "sound/mixer.h"

namespace tarv {

MidiSource::MidiSource(MidiSong song, MidiSynth& synth, bool loop)
    : song_(std::move(song)),
      synth_(synth),
      loop_(loop),
      loop_start_(uint64_t(kLoopStartMs) * Mixer::kRate / 1000) {}

void MidiSource::jump_to_loop_start() {
    synth_.notes_off();
    next_ = 0;
    // Everything but the notes before the loop start sets the state the song
    // has there.
    for (; next_ < song_.events.size() && song_.events[next_].frame < loop_start_; ++next_) {
        const MidiEvent& e = song_.events[next_];
        if ((e.status & 0xF0) == 0x90 || (e.status & 0xF0) == 0x80) continue;
        synth_.send(e, song_.sysex.data() + e.sysex_offset);
    }
    pos_ = loop_start_;
}

size_t MidiSource::read(int16_t* stereo, size_t frames) {
    const auto& events = song_.events;
    size_t done = 0;
    while (done < frames) {
        while (next_ < events.size() && events[next_].frame <= pos_) {
            const MidiEvent& e = events[next_++];
            synth_.send(e, song_.sysex.data() + e.sysex_offset);
        }
        uint64_t until = pos_ + (frames - done);
        if (pos_ >= song_.length_frames) {
            if (!loop_) return done;
            // A song no longer than the loop start has nothing to loop: it
            // goes on as the synth's silence (and tails) instead.
            if (song_.length_frames > loop_start_) {
                jump_to_loop_start();
                continue;
            }
        } else {
            until = std::min(until, song_.length_frames);
        }
        if (next_ < events.size()) until = std::min(until, events[next_].frame);
        const auto n = size_t(until - pos_);
        synth_.render(stereo + done * 2, int(n));
        pos_ = until;
        done += n;
    }
    return done;
}

}  // namespace tarv
