// One Ogg Vorbis stream held whole in memory and decoded block by block into
// 16-bit stereo frames at the fixed output format (the stream's own rate is
// not looked at; a mono stream plays the same samples on both sides), with
// the loop points of its "LOOPSTART", "LOOPEND" and "LOOPLENGTH" comments.
// Decoder faults are logged and skipped; they never stop the sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarv {

struct ErrorLog;

class OggDecoder {
  public:
    // `log` (may be null) receives the open and decode fault entries.
    OggDecoder(std::vector<uint8_t> data, ErrorLog* log);
    ~OggDecoder();
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    // Reads the headers and primes the decoder: 0, or the negative error
    // code of the open (-2 ... -8) shown in the channel's error message.
    int open();
    // Writes exactly `bytes` bytes (a multiple of 4) of 16-bit stereo
    // frames into `block`, following the loop points; at the end of the
    // data a looping stream starts over, a non-looping one fills the rest
    // with silence. `gain` 1 converts with the exact integer rule, any other
    // gain by multiplication. True when the data ended in this fill without
    // looping.
    bool fill(uint8_t* block, size_t bytes, bool loop, double gain = 1.0);
    // The length from the last page's granule position, in milliseconds at
    // 44100 frames a second; 0 when no page is found.
    uint32_t duration_ms() const;
    // Frames taken out of the decoder since the stream was last opened.
    int64_t samples_done() const;
    // At a loop jump, decode again from the start of the data up to the
    // loop start instead of resuming from a page near it. Same frames,
    // much slower on long streams; kept to check the quick jump against.
    void use_literal_loop_jumps(bool on);
    // Loop jumps made by resuming from a page near the loop start.
    int64_t quick_jumps() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tarv
