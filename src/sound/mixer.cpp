/*
 * Mixes the registered voices into 16-bit stereo output, with one mutex guarding all shared state.
 * mix splits each request into chunks no longer than kChunk and, while an interval hook is set, no
 * longer than the distance to the next hook point. mix_chunk adds each voice through an add_voice
 * instance picked by sample width, channel count and whether resampling is needed, then applies
 * the master gain and saturates. Voice positions are 32.32 fixed point in source frames, gains are
 * 16.16, and each chunk publishes every voice's ring cursor and total bytes played.
 */
#include "sound/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/bytes.h"

namespace tarv {
namespace {

constexpr int32_t kSilentLevel = -10000;
// One source frame in 32.32 position units; a step equal to it means the voice already runs at
// kRate.
constexpr uint64_t kOne = uint64_t(1) << 32;

template <int Bits>
int32_t sample_at(const uint8_t* p) {
    if constexpr (Bits == 8) {
        // 8-bit samples are unsigned around 128, so 255 becomes 127 << 8 = 32512 on the 16-bit
        // scale.
        return (int32_t(p[0]) - 128) << 8;
    } else {
        return int16_t(load_u16le(p));
    }
}

// Adds `frames` output frames of one voice to `sum`, starting at the
// voice's position and moving it on. Returns false when a static voice ran
// out. Exact rates (step of one frame) skip the interpolation so that such
// samples pass unchanged.
template <int Bits, int Channels, bool Interpolate>
bool add_voice(const uint8_t* bytes, uint64_t ring_frames, bool wraps, uint64_t step,
               uint64_t& position, int32_t gl, int32_t gr, int32_t* sum, int frames) {
    constexpr uint32_t kFrameBytes = Channels * Bits / 8;
    const uint64_t end = ring_frames << 32;
    uint64_t pos = position;
    for (int i = 0; i < frames; ++i) {
        // For a static voice the output frames from i on are left untouched in sum.
        if (pos >= end) {
            if (!wraps) {
                position = pos;
                return false;
            }
            pos -= end;
        }
        const uint64_t index = pos >> 32;
        const uint8_t* p = bytes + index * kFrameBytes;
        int32_t left = sample_at<Bits>(p);
        int32_t right = Channels == 2 ? sample_at<Bits>(p + Bits / 8) : left;
        if constexpr (Interpolate) {
            // The top 16 bits of the fraction weight the next frame; a fraction of 0x80000000
            // gives 0x8000, halfway between the two frames.
            const int32_t frac = int32_t((pos >> 16) & 0xFFFF);
            if (frac != 0) {
                uint64_t next = index + 1;
                // At the last frame a ring interpolates toward frame 0; a static voice repeats its
                // last frame.
                if (next >= ring_frames) next = wraps ? 0 : index;
                const uint8_t* q = bytes + next * kFrameBytes;
                const int32_t nl = sample_at<Bits>(q);
                const int32_t nr = Channels == 2 ? sample_at<Bits>(q + Bits / 8) : nl;
                // 64-bit: a full-scale step times a fraction near one overflows 32 bits.
                left += int32_t((int64_t(nl - left) * frac) >> 16);
                right += int32_t((int64_t(nr - right) * frac) >> 16);
            }
        }
        sum[2 * i] += int32_t((int64_t(left) * gl) >> 16);
        sum[2 * i + 1] += int32_t((int64_t(right) * gr) >> 16);
        pos += step;
    }
    // Wrapping once more keeps a ring's stored position inside the ring for the cursor computed
    // after the call.
    if (pos >= end && wraps) pos -= end;
    position = pos;
    return true;
}

using AddVoice = bool (*)(const uint8_t*, uint64_t, bool, uint64_t, uint64_t&, int32_t, int32_t,
                          int32_t*, int);

// Any width other than 8 is read as 16 bits, and any channel count other than 1 as stereo.
template <bool Interpolate>
AddVoice pick(const PcmLayout& l) {
    if (l.bits == 8) {
        return l.channels == 1 ? add_voice<8, 1, Interpolate> : add_voice<8, 2, Interpolate>;
    }
    return l.channels == 1 ? add_voice<16, 1, Interpolate> : add_voice<16, 2, Interpolate>;
}

}  // namespace

int32_t level_gain(int32_t hundredths_db) {
    if (hundredths_db <= kSilentLevel) return 0;
    if (hundredths_db >= 0) return 65536;
    // Example: -600 gives 65536 * 10^-0.3, about 32846, close to half gain.
    return int32_t(std::lround(65536.0 * std::pow(10.0, hundredths_db / 2000.0)));
}

bool Mixer::add(Voice& voice) {
    std::lock_guard lock(mutex_);
    // Adding a voice that is already registered succeeds without taking a second slot.
    if (std::find(voices_.begin(), voices_.begin() + count_, &voice) != voices_.begin() + count_) {
        return true;
    }
    if (count_ == kMaxVoices) return false;
    voices_[size_t(count_++)] = &voice;
    return true;
}

void Mixer::remove(Voice& voice) {
    std::lock_guard lock(mutex_);
    auto* end = voices_.begin() + count_;
    auto* it = std::find(voices_.begin(), end, &voice);
    if (it == end) return;
    *it = voices_[size_t(--count_)];
    voices_[size_t(count_)] = nullptr;
}

bool Mixer::playing(const Voice& voice) {
    std::lock_guard lock(mutex_);
    auto* end = voices_.begin() + count_;
    // A voice that mix_chunk marked ended counts as not playing even while it is still registered.
    return std::find(voices_.begin(), end, &voice) != end && !voice.ended_;
}

void Mixer::set_levels(Voice& voice, int32_t volume, int32_t pan) {
    const int32_t v = std::clamp(volume, kSilentLevel, 0);
    const int32_t p = std::clamp(pan, kSilentLevel, -kSilentLevel);
    // Positive pan lowers only the left, negative only the right: volume -500 with pan 300 gives
    // left level_gain(-800) and right level_gain(-500).
    const int32_t left = level_gain(v - std::max(p, 0));
    const int32_t right = level_gain(v + std::min(p, 0));
    std::lock_guard lock(mutex_);
    voice.gain_left_ = left;
    voice.gain_right_ = right;
}

void Mixer::set_line(MixerLine line, LineLevel level) {
    // The cap is stored too, so line() reads back 65535 for any larger volume.
    level.volume = std::min<uint32_t>(level.volume, 65535);
    // Linear: 65535 maps to exactly 1.0 so a full line leaves samples as they are.
    const int32_t gain =
        level.muted ? 0 : int32_t((uint64_t(level.volume) * 65536 + 32767) / 65535);
    std::lock_guard lock(mutex_);
    lines_[size_t(line)] = level;
    line_gain_[size_t(line)] = gain;
}

Mixer::LineLevel Mixer::line(MixerLine line) {
    std::lock_guard lock(mutex_);
    return lines_[size_t(line)];
}

void Mixer::set_silenced(bool silenced) {
    std::lock_guard lock(mutex_);
    silenced_ = silenced;
}

void Mixer::set_paused(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
}

void Mixer::set_interval_hook(uint32_t interval, std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    interval_ = interval;
    hook_ = std::move(hook);
    // The count starts from the current output frame, so setting the hook again restarts the
    // interval.
    next_hook_ = frames_mixed_ + interval;
}

uint64_t Mixer::frames_mixed() {
    std::lock_guard lock(mutex_);
    return frames_mixed_;
}

void Mixer::mix(int16_t* out, int frames) {
    std::lock_guard lock(mutex_);
    if (paused_) {
        // While paused, neither frames_mixed_ nor any voice position advances, so the hook cannot
        // fire.
        std::fill_n(out, size_t(std::max(frames, 0)) * 2, int16_t(0));
        return;
    }
    while (frames > 0) {
        int n = std::min(frames, kChunk);
        if (hook_ && interval_ > 0)
            n = int(std::min<uint64_t>(uint64_t(n), next_hook_ - frames_mixed_));
        mix_chunk(out, n);
        out += size_t(n) * 2;
        frames -= n;
        frames_mixed_ += uint64_t(n);
        if (hook_ && interval_ > 0 && frames_mixed_ == next_hook_) {
            next_hook_ += interval_;
            hook_();
        }
    }
}

void Mixer::mix_chunk(int16_t* out, int frames) {
    int32_t* sum = sum_.data();
    std::memset(sum, 0, size_t(frames) * 2 * sizeof(int32_t));
    for (int k = 0; k < count_; ++k) {
        Voice& v = *voices_[size_t(k)];
        if (v.ended_) continue;
        v.fills_.load(std::memory_order_acquire);  // see every block finished so far
        const PcmLayout& l = v.layout_;
        const uint32_t fb = l.frame_bytes();
        const uint64_t ring_frames = v.size_ / fb;
        // An empty buffer ends a static voice; a ring voice stays silent until it has data.
        if (ring_frames == 0) {
            v.ended_ = !v.wraps_;
            continue;
        }
        // Example: 22050 Hz gives 0x80000000, half a source frame per output frame; 44100 gives
        // kOne and the non-interpolating instance.
        const uint64_t step = (uint64_t(l.rate) << 32) / kRate;
        const AddVoice add = step == kOne ? pick<false>(l) : pick<true>(l);
        const int64_t line_gain = line_gain_[size_t(v.line_)];
        // Two 16.16 factors shifted right by 16 stay 16.16; voice gain 32768 on a full line stays
        // 32768.
        const auto gl = int32_t((v.gain_left_ * line_gain) >> 16);
        const auto gr = int32_t((v.gain_right_ * line_gain) >> 16);
        if (!add(v.bytes_.get(), ring_frames, v.wraps_, step, v.position_, gl, gr, sum, frames)) {
            v.ended_ = true;
        }
        // A static voice that ran out can stop at or past its end, so the index is capped.
        const uint64_t index = std::min<uint64_t>(v.position_ >> 32, ring_frames);
        const uint32_t cursor = uint32_t(index * fb);
        // A chunk is far shorter than a ring, so a cursor behind where it
        // stood means one more lap.
        if (cursor < v.cursor_.load(std::memory_order_relaxed)) ++v.laps_;
        v.cursor_.store(cursor, std::memory_order_release);
        // Bytes consumed so far across every lap of the ring.
        v.played_.store(v.laps_ * v.size_ + cursor, std::memory_order_release);
    }
    const int64_t master = silenced_ ? 0 : line_gain_[size_t(MixerLine::master)];
    // The master line scales the sum after every voice is added, and silencing overrides it.
    if (master != 65536) {
        for (int i = 0; i < frames * 2; ++i) sum[i] = int32_t((sum[i] * master) >> 16);
    }
    for (int i = 0; i < frames * 2; ++i) out[i] = int16_t(std::clamp(sum[i], -32768, 32767));
}

}  // namespace tarv
