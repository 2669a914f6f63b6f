// A voice: one sound buffer the mixer plays, as a sound card plays a
// secondary buffer. A streaming voice is a ring that wraps forever while
// its owner refills the blocks the play cursor has left; a static voice
// holds a whole short sound and stops at its end unless it loops.
//
// Two threads meet here: the mixer (audio callback) reads samples and moves
// the play cursor; the refill side reads the cursor and writes blocks the
// cursor is not in. The cursor and a fill counter are atomics: the refill
// side publishes each finished block through the counter, and the mixer
// reads the counter before it reads samples, so it sees every finished fill.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarv {

// Integer PCM the mixer converts: 8-bit unsigned or 16-bit signed, mono or
// stereo, any rate in kMinRate..kMaxRate.
struct PcmLayout {
    static constexpr uint32_t kMinRate = 100;
    static constexpr uint32_t kMaxRate = 200000;

    uint32_t rate = 44100;
    uint16_t channels = 2;
    uint16_t bits = 16;

    uint32_t frame_bytes() const { return uint32_t(channels) * bits / 8; }
    bool supported() const {
        return (channels == 1 || channels == 2) && (bits == 8 || bits == 16) && rate >= kMinRate &&
               rate <= kMaxRate;
    }
    // The byte that sounds as silence: 8-bit samples are centred on 128.
    uint8_t silence() const { return bits == 8 ? 0x80 : 0x00; }
};

// The mixer line a voice plays through; each has its own volume and mute.
enum class MixerLine : uint8_t { master = 0, wave = 1, synthesizer = 2, cd = 3 };

class Voice {
  public:
    // `bytes` are allocated and set to silence. A wrapping voice never ends.
    Voice(PcmLayout layout, size_t bytes, bool wraps, MixerLine line = MixerLine::wave);
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    const PcmLayout& layout() const { return layout_; }
    MixerLine line() const { return line_; }
    uint8_t* bytes() { return bytes_.get(); }
    size_t size() const { return size_; }
    bool wraps() const { return wraps_; }

    // Refill side: the byte offset the mixer plays next, and the call that
    // makes the bytes written so far visible to the mixer.
    uint32_t play_cursor() const { return cursor_.load(std::memory_order_acquire); }
    void publish_fill() { fills_.fetch_add(1, std::memory_order_release); }
    // Fills published so far, and bytes played since the voice was made
    // (every lap of a ring counted): with fills of whole blocks, the ring is
    // ahead of its cursor while fills x block size stays above bytes played.
    uint32_t fills() const { return fills_.load(std::memory_order_acquire); }
    uint64_t played_bytes() const { return played_.load(std::memory_order_acquire); }

  private:
    friend class Mixer;

    PcmLayout layout_;
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_;
    bool wraps_;
    MixerLine line_;
    std::atomic<uint32_t> cursor_{0};
    std::atomic<uint32_t> fills_{0};
    std::atomic<uint64_t> played_{0};
    // Owned by the mixer, under its lock.
    uint64_t position_ = 0;                           // frames, 32.32 fixed point
    uint64_t laps_ = 0;                               // times a ring wrapped
    int32_t gain_left_ = 65536, gain_right_ = 65536;  // 16.16
    bool ended_ = false;
};

}  // namespace tarv
