/*
 * Builds channels from file data and streams them into their voice's ring. make_channel picks WAVE
 * or Ogg by name, and open_ogg hands Ogg data to a decoder. start_voice creates the voice and
 * fills every block, and refill later refills the blocks the play cursor has left, each through
 * fill_block. WAVE blocks are copied from the data at read_pos, Ogg blocks come from the decoder,
 * and blocks of other WAVE formats are left as the voice made them.
 */
#include "sound/sound_channel.h"

#include <algorithm>
#include <cstring>

namespace tarv {

std::unique_ptr<SoundChannel> make_channel(std::string name, std::vector<uint8_t> data,
                                           int32_t gain) {
    auto channel = std::make_unique<SoundChannel>();
    channel->name = std::move(name);
    if (channel->name.size() > 2048) channel->name.resize(2048);
    channel->kind =
        channel->name.find(".ogg") != std::string::npos ? ChannelKind::ogg : ChannelKind::wave_pcm;
    channel->gain = gain;
    if (channel->kind != ChannelKind::ogg && !data.empty()) {
        channel->wave = parse_wave(data);
        // Unplayable WAVE data is emptied, so has_sound() reports false for the channel.
        if (!channel->wave.playable()) data.clear();
    }
    channel->data = std::move(data);
    return channel;
}

int open_ogg(SoundChannel& channel, ErrorLog* log) {
    if (channel.kind != ChannelKind::ogg || channel.data.empty()) return 0;
    channel.ogg = std::make_unique<OggDecoder>(std::move(channel.data), log);
    // A moved-from vector is only valid, not guaranteed empty. Clearing it makes has_sound() rest
    // on the decoder alone.
    channel.data.clear();
    const int code = channel.ogg->open();
    if (code != 0) {
        // Without a decoder and with empty data, the channel now has no sound.
        channel.ogg.reset();
        return code;
    }
    // The length is known from the last page as soon as the stream opens.
    channel.duration_ms = channel.ogg->duration_ms();
    return 0;
}

PcmLayout channel_layout(const SoundChannel& channel) {
    if (channel.kind == ChannelKind::ogg) return PcmLayout{};
    const WaveFormat& f = channel.wave.format;
    return PcmLayout{f.rate, f.channels, f.bits};
}

SoundError start_voice(SoundChannel& channel) {
    const PcmLayout layout = channel_layout(channel);
    if (!layout.supported()) return SoundError::bad_format;
    // This runs after the layout check. Non-PCM WAVE becomes wave_other, whose blocks fill_block
    // never writes.
    if (channel.kind != ChannelKind::ogg && channel.wave.format.tag != 1) {
        channel.kind = ChannelKind::wave_other;
    }
    channel.voice = std::make_unique<Voice>(layout, SoundChannel::kRingBytes, true);
    // The first fill must not be skipped as a repeat of a previous voice's last block.
    channel.last_filled_block = -1;
    for (int block = 0; block < SoundChannel::kBlocks; ++block) fill_block(channel, block);
    // After the initial fill, block 0 is the oldest and the first candidate for refilling.
    channel.next_block_offset = 0;
    return SoundError::none;
}

namespace {

// Copies WAVE sample bytes into `out` from read_pos on, wrapping when the
// channel loops; after the end of a sound that does not loop, silence.
void fill_wave(SoundChannel& c, uint8_t* out, size_t bytes, uint8_t silence) {
    const uint8_t* samples = c.data.data() + c.wave.data_offset;
    // The data size as written may promise more than the file holds.
    const uint64_t size = c.wave.data_present;
    while (bytes > 0) {
        if (c.read_pos >= size) {
            // With size 0, looping would wrap forever, so empty data also falls to silence.
            if (!c.loop || size == 0) {
                std::memset(out, silence, bytes);
                return;
            }
            c.read_pos = 0;
        }
        // The copy stops at the data's end. Example: 32768 bytes wanted with 10000 left copies
        // 10000, wraps or silences, then handles the remaining 22768.
        const size_t n = size_t(std::min<uint64_t>(bytes, size - c.read_pos));
        std::memcpy(out, samples + c.read_pos, n);
        c.read_pos += n;
        out += n;
        bytes -= n;
    }
}

}  // namespace

void fill_block(SoundChannel& channel, int block) {
    Voice* voice = channel.voice.get();
    // A request for the block just filled is ignored, so no block is filled twice in a row.
    if (!voice || block == channel.last_filled_block) return;
    uint8_t* out = voice->bytes() + size_t(block) * SoundChannel::kBlockBytes;
    switch (channel.kind) {
        case ChannelKind::wave_pcm:
            fill_wave(channel, out, SoundChannel::kBlockBytes, voice->layout().silence());
            break;
        case ChannelKind::ogg:
            if (channel.ogg) {
                channel.ogg->fill(out, SoundChannel::kBlockBytes, channel.loop,
                                  double(channel.gain));
            }
            break;
        case ChannelKind::wave_other:
            break;
    }
    // Every fill is published, whatever the kind, including the silent wave_other blocks.
    voice->publish_fill();
    channel.last_filled_block = block;
}

void refill(SoundChannel& channel) {
    Voice* voice = channel.voice.get();
    if (!voice) return;
    const uint32_t cursor = voice->play_cursor();
    const int64_t lead =
        int64_t(voice->fills()) * SoundChannel::kBlockBytes - int64_t(voice->played_bytes());
    channel.lowest_lead = std::min(channel.lowest_lead, lead);
    // Walks from the oldest unrefilled block up to the cursor's block: at
    // most one round of the ring.
    for (int k = 0; k < SoundChannel::kBlocks; ++k) {
        const uint32_t start = channel.next_block_offset;
        // The cursor's own block is still playing. Example: with the cursor at 70000 (block 2) and
        // next at 0, blocks 0 and 1 are refilled and the walk stops at 65536.
        if (cursor >= start && cursor < start + SoundChannel::kBlockBytes) return;
        fill_block(channel, int(start / SoundChannel::kBlockBytes));
        channel.next_block_offset = (start + SoundChannel::kBlockBytes) % SoundChannel::kRingBytes;
    }
}

int64_t remaining_ms(const SoundChannel& channel, int64_t now_ms) {
    // Before any play, WAVE still holds -1 here.
    if (channel.start_time < 0) return channel.duration_ms;
    // Example: a length of 5000 started at 1000 leaves 1500 at 4500, and 0 at 7000.
    return std::max<int64_t>(0, channel.duration_ms + channel.start_time - now_ms);
}

}  // namespace tarv
