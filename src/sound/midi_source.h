// A MIDI song played through the synthesizer as a stream of frames: the
// song's events are sent to the synth at their frame, sample-exactly, and
// the synth renders the frames between them. A looping song goes back to
// 16 ms at its end (controllers and programs set before that point are sent
// again, notes are not) and never ends.
#pragma once

#include "sound/media_stream.h"
#include "sound/midi_file.h"
#include "sound/midi_synth.h"

namespace tarv {

class MidiSource : public PcmSource {
  public:
    static constexpr uint32_t kLoopStartMs = 16;

    // `synth` (fresh from loading) must outlive the source.
    MidiSource(MidiSong song, MidiSynth& synth, bool loop);
    size_t read(int16_t* stereo, size_t frames) override;

  private:
    void jump_to_loop_start();

    MidiSong song_;
    MidiSynth& synth_;
    bool loop_;
    uint64_t loop_start_;
    size_t next_ = 0;   // the next event to send
    uint64_t pos_ = 0;  // the next frame to render
};

}  // namespace tarv
