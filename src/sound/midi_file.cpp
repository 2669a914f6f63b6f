#include "sound/midi_file.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tarv {
namespace {

using u128 = unsigned __int128;  // exact tick-to-frame products

constexpr uint64_t kMaxTicks = uint64_t(1) << 40;  // keeps tick sums from overflowing
constexpr uint32_t kDefaultTempo = 500000;         // microseconds a quarter note: 120 bpm

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t be16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

// One event of a track before timing: a channel message, a system
// exclusive or a tempo change.
struct RawEvent {
    uint64_t tick;
    uint32_t order;  // position in the file, to keep simultaneous events in order
    bool tempo;
    uint32_t tempo_us;
    MidiEvent event;
};

class TrackReader {
  public:
    TrackReader(std::span<const uint8_t> bytes)
        : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    // Reads every event of the track into `out`, the system exclusive bytes
    // into `sysex`; returns the tick of the track's end.
    uint64_t read(std::vector<RawEvent>& out, std::vector<uint8_t>& sysex, uint32_t& order) {
        uint64_t tick = 0;
        uint8_t running = 0;
        while (p_ < end_) {
            uint32_t delta;
            if (!vlq(delta)) break;
            tick = std::min(tick + delta, kMaxTicks);
            if (p_ >= end_) break;
            uint8_t status = *p_;
            if (status < 0x80) {
                if (running == 0) break;  // data without a status: the track is broken
                status = running;
            } else {
                ++p_;
            }
            if (status < 0xF0) {
                running = status;
                const int count = (status & 0xE0) == 0xC0 ? 1 : 2;
                if (end_ - p_ < count) break;
                RawEvent e{tick, order++, false, 0, {}};
                e.event.status = status;
                e.event.data1 = p_[0] & 0x7F;
                e.event.data2 = count == 2 ? p_[1] & 0x7F : 0;
                p_ += count;
                out.push_back(e);
            } else if (status == 0xF0 || status == 0xF7) {
                running = 0;
                uint32_t size;
                if (!vlq(size) || size > uint32_t(end_ - p_)) break;
                if (status == 0xF0) {
                    uint32_t n = size;
                    if (n > 0 && p_[n - 1] == 0xF7) --n;
                    RawEvent e{tick, order++, false, 0, {}};
                    e.event.status = 0xF0;
                    e.event.sysex_offset = uint32_t(sysex.size());
                    e.event.sysex_size = n;
                    sysex.insert(sysex.end(), p_, p_ + n);
                    out.push_back(e);
                }
                p_ += size;
            } else if (status == 0xFF) {
                running = 0;
                if (p_ >= end_) break;
                const uint8_t type = *p_++;
                uint32_t size;
                if (!vlq(size) || size > uint32_t(end_ - p_)) break;
                if (type == 0x51 && size >= 3) {
                    const uint32_t us = uint32_t(p_[0]) << 16 | uint32_t(p_[1]) << 8 | p_[2];
                    out.push_back(RawEvent{tick, order++, true, us, {}});
                }
                p_ += size;
                if (type == 0x2F) break;  // end of track
            } else {
                break;  // a system message that has no place in a file
            }
        }
        return tick;
    }

  private:
    // A variable-length quantity of at most four bytes.
    bool vlq(uint32_t& value) {
        value = 0;
        for (int k = 0; k < 4; ++k) {
            if (p_ >= end_) return false;
            const uint8_t b = *p_++;
            value = value << 7 | (b & 0x7F);
            if ((b & 0x80) == 0) return true;
        }
        return false;
    }

    const uint8_t* p_;
    const uint8_t* end_;
};

// The standard MIDI file inside a RIFF "RMID" file's "data" chunk, or the
// data as it is.
std::span<const uint8_t> unwrap_riff(std::span<const uint8_t> data) {
    if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0 ||
        std::memcmp(data.data() + 8, "RMID", 4) != 0) {
        return data;
    }
    size_t at = 12;
    while (data.size() - at >= 8) {
        const uint8_t* h = data.data() + at;
        const uint32_t size =
            uint32_t(h[4]) | uint32_t(h[5]) << 8 | uint32_t(h[6]) << 16 | uint32_t(h[7]) << 24;
        const size_t body = at + 8;
        const size_t n = std::min<size_t>(size, data.size() - body);
        if (std::memcmp(h, "data", 4) == 0) return data.subspan(body, n);
        at = body + n + (n & 1);
        if (at > data.size()) break;
    }
    return {};
}

}  // namespace

std::optional<MidiSong> parse_midi(std::span<const uint8_t> data, uint32_t rate,
                                   std::string* problem) {
    auto refuse = [problem](std::string why) -> std::optional<MidiSong> {
        if (problem) *problem = std::move(why);
        return std::nullopt;
    };
    if (data.size() > kMaxMidiFileBytes) return refuse("larger than 16 MiB");
    if (rate == 0) return refuse("no output rate");
    data = unwrap_riff(data);
    if (data.size() < 14 || std::memcmp(data.data(), "MThd", 4) != 0) {
        return refuse("no MIDI file header");
    }
    const uint32_t header_size = be32(data.data() + 4);
    if (header_size < 6 || header_size > data.size() - 8) return refuse("a damaged file header");
    const uint16_t format = be16(data.data() + 8);
    if (format > 2) return refuse("format " + std::to_string(format) + " is no MIDI format");
    const uint16_t division = be16(data.data() + 12);
    // Ticks per second as a fraction: quarter-note divisions follow the
    // tempo, SMPTE divisions (high bit set) are fixed frames and ticks.
    const bool smpte = (division & 0x8000) != 0;
    uint64_t smpte_ticks_per_second = 0;
    if (smpte) {
        const int fps = -int(int8_t(division >> 8));
        smpte_ticks_per_second = uint64_t(std::max(fps, 0)) * (division & 0xFF);
        if (smpte_ticks_per_second == 0) return refuse("a time division of zero");
    } else if (division == 0) {
        return refuse("a time division of zero");
    }

    std::vector<RawEvent> raw;
    MidiSong song;
    uint32_t order = 0;
    uint64_t last_tick = 0;
    bool first_track = true;
    size_t at = 8 + header_size;
    while (data.size() - at >= 8) {
        const uint8_t* h = data.data() + at;
        const uint32_t size = be32(h + 4);
        const size_t body = at + 8;
        const size_t n = std::min<size_t>(size, data.size() - body);
        if (std::memcmp(h, "MTrk", 4) == 0) {
            // A track that breaks off still plays what it holds; a first
            // track with nothing in it at all is a file that cannot play.
            if (first_track && n == 0) return refuse("its first track cannot be read");
            first_track = false;
            TrackReader track(data.subspan(body, n));
            last_tick = std::max(last_tick, track.read(raw, song.sysex, order));
        }
        at = body + n;
    }
    if (first_track) return refuse("no track");
    std::stable_sort(raw.begin(), raw.end(), [](const RawEvent& a, const RawEvent& b) {
        return a.tick < b.tick || (a.tick == b.tick && a.order < b.order);
    });

    // Walk the tempo map: each span of ticks at one tempo adds its length in
    // frames; time is kept as an exact fraction (numerator over denominator).
    const u128 per_quarter = u128(division) * 1000000u;
    u128 frames_num = 0;  // frames × per_quarter (or × ticks a second)
    uint64_t tick_at = 0;
    uint32_t tempo = kDefaultTempo;
    auto frames_at = [&](uint64_t tick) -> uint64_t {
        const uint64_t dt = tick - tick_at;
        if (smpte) return uint64_t(u128(tick) * rate / smpte_ticks_per_second);
        const u128 num = frames_num + u128(dt) * tempo * rate;
        return uint64_t(num / per_quarter);
    };
    song.events.reserve(raw.size());
    for (const RawEvent& r : raw) {
        if (r.tempo) {
            if (!smpte) {
                frames_num += u128(r.tick - tick_at) * tempo * rate;
                tick_at = r.tick;
                tempo = r.tempo_us;
            }
            continue;
        }
        MidiEvent e = r.event;
        e.frame = frames_at(r.tick);
        song.events.push_back(e);
    }
    song.length_frames = frames_at(last_tick);
    return song;
}

}  // namespace tarv
