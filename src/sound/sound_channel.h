// A sound channel: a whole WAVE or Ogg file in memory and, while it plays,
// a streaming voice: a ring of 16 blocks of 32 KiB that is refilled block
// by block once the play cursor has left a block. Reading goes on from
// read_pos, which only creation resets: a play after a stop continues where
// streaming stood (blocks buffered but not heard are skipped). A sound that
// does not loop fills silence after its end and keeps playing it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/ogg_decoder.h"
#include "sound/sound_error.h"
#include "sound/voice.h"
#include "sound/wave_file.h"

namespace tarv {

enum class ChannelKind {
    wave_pcm = 0,    // WAVE with integer PCM samples
    wave_other = 1,  // WAVE of another format tag: its blocks stay silent
    ogg = 2,         // Ogg Vorbis, decoded to 44100 Hz stereo 16-bit
};

struct SoundChannel {
    static constexpr uint32_t kBlockBytes = 32768;
    static constexpr int kBlocks = 16;
    static constexpr uint32_t kRingBytes = kBlockBytes * kBlocks;

    std::vector<uint8_t> data;  // the whole WAVE file (an Ogg file lives in its decoder)
    int64_t start_time = -1;    // clock at the latest play, -1 before the first
    int64_t duration_ms = -1;   // Ogg: from the open; WAVE: -1 until the first play
    int32_t priority = 0;
    uint64_t read_pos = 0;  // next sample byte (WAVE)
    ChannelKind kind = ChannelKind::wave_pcm;
    std::string name;
    WaveFile wave;
    bool loop = false;
    int32_t gain = 1;  // sample multiplier of Ogg decoding
    int last_filled_block = -1;
    uint32_t next_block_offset = 0;
    // The smallest margin, in bytes, the ring kept ahead of its play cursor
    // when a refill came (0 or less: the cursor played a block not yet
    // refilled for its lap). Measured by refill, read by the soak check.
    int64_t lowest_lead = INT64_MAX;
    std::unique_ptr<OggDecoder> ogg;
    std::unique_ptr<Voice> voice;  // while playing

    // False for a channel whose file was missing or unusable: it plays nothing.
    bool has_sound() const { return !data.empty() || ogg; }
};

// A channel holding `data`: a name containing ".ogg" makes an Ogg channel.
// WAVE data is parsed here; data without a format record and sample data
// is dropped. Ogg data waits for open_ogg.
std::unique_ptr<SoundChannel> make_channel(std::string name, std::vector<uint8_t> data,
                                           int32_t gain);

// Hands an Ogg channel's data to its decoder and opens the stream, which
// gives the channel its length: 0, or the decoder's error code, after which
// the channel has no sound. Decoder
// faults go to `log` (may be null; written from the streaming thread too).
int open_ogg(SoundChannel& channel, ErrorLog* log);

// The layout the channel's voice plays.
PcmLayout channel_layout(const SoundChannel& channel);

// Makes the channel's voice (silent) and fills all 16 blocks from read_pos.
SoundError start_voice(SoundChannel& channel);

// Fills one block of the ring from the channel's data.
void fill_block(SoundChannel& channel, int block);

// Refills every block the play cursor has left since the last refill.
void refill(SoundChannel& channel);

// Milliseconds left of the latest play: the full length before any play, 0
// once one length has passed.
int64_t remaining_ms(const SoundChannel& channel, int64_t now_ms);

}  // namespace tarv
