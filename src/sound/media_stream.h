// A background-music stream (MIDI, CD audio): a source of 44100 Hz stereo
// 16-bit frames played through a ring voice that the streaming side
// refills block by block once the play cursor has left a block, as the
// sound channels are. The source runs only on the refill side (and on the
// script thread before the stream starts), never in the audio callback.
//
// A source that ends says so by giving fewer frames than asked; the stream
// fills silence after that and notes where the end lies in its output, so
// the end can be reported once the mixer has played up to it.
#pragma once

#include <cstdint>
#include <memory>

#include "sound/voice.h"

namespace tarv {

class PcmSource {
  public:
    virtual ~PcmSource() = default;
    // Writes up to `frames` stereo frames; fewer means the source ended.
    virtual size_t read(int16_t* stereo, size_t frames) = 0;
};

class MediaStream {
  public:
    static constexpr uint32_t kBlockFrames = 2048;  // about 46 ms
    static constexpr int kBlocks = 8;               // about 370 ms buffered ahead
    static constexpr uint32_t kRingFrames = kBlockFrames * kBlocks;

    // `id` tells this stream's end reports from those of earlier streams.
    MediaStream(std::unique_ptr<PcmSource> source, MixerLine line, uint32_t id);

    // Fills the whole ring from the source's start (before playing).
    void prime();
    // Refills every block the play cursor has left since the last refill.
    void refill();
    // True once the mixer has played past the source's end (call after refill).
    bool end_played() const;

    Voice& voice() { return voice_; }
    uint32_t id() const { return id_; }
    bool end_reported = false;  // kept by the refill side

  private:
    void fill_block(int block);

    std::unique_ptr<PcmSource> source_;
    Voice voice_;
    uint32_t id_;
    int next_block_ = 0;           // the oldest block not refilled since the cursor left it
    uint64_t frames_written_ = 0;  // output frames put in the ring so far
    uint64_t end_frame_ = UINT64_MAX;
};

}  // namespace tarv
