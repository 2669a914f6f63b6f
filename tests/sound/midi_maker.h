// Writes standard MIDI files for tests and benchmarks: tracks built event
// by event with delta times, wrapped in the file header.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tarv::midi_test {

class Track {
  public:
    // A delta time as a variable-length quantity, then the event's bytes.
    Track& event(uint32_t delta, std::initializer_list<uint8_t> bytes) {
        put_vlq(delta);
        bytes_.insert(bytes_.end(), bytes);
        return *this;
    }
    Track& note(uint32_t delta, int channel, int key, int velocity) {
        return event(delta, {uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)});
    }
    Track& tempo(uint32_t delta, uint32_t us_per_quarter) {
        return event(delta, {0xFF, 0x51, 0x03, uint8_t(us_per_quarter >> 16),
                             uint8_t(us_per_quarter >> 8), uint8_t(us_per_quarter)});
    }
    Track& end(uint32_t delta) { return event(delta, {0xFF, 0x2F, 0x00}); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    void put_vlq(uint32_t v) {
        uint8_t tmp[5];
        int n = 0;
        do {
            tmp[n++] = uint8_t(v & 0x7F);
            v >>= 7;
        } while (v != 0);
        while (n > 0) {
            const uint8_t b = tmp[--n];
            bytes_.push_back(uint8_t(b | (n > 0 ? 0x80 : 0)));
        }
    }
    std::vector<uint8_t> bytes_;
};

inline void put_be(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int k = bytes - 1; k >= 0; --k) out.push_back(uint8_t(v >> (8 * k)));
}

inline std::vector<uint8_t> midi_file(uint16_t format, uint16_t division,
                                      const std::vector<Track>& tracks) {
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
    put_be(out, 6, 4);
    put_be(out, format, 2);
    put_be(out, uint32_t(tracks.size()), 2);
    put_be(out, division, 2);
    for (const Track& t : tracks) {
        for (char c : std::string("MTrk")) out.push_back(uint8_t(c));
        put_be(out, uint32_t(t.bytes().size()), 4);
        out.insert(out.end(), t.bytes().begin(), t.bytes().end());
    }
    return out;
}

// One piano note of key 60 from 50 ms for `note_ms`, the song lasting
// `song_ms` (division 1000 at 1 000 000 us a quarter: one tick a millisecond).
inline std::vector<uint8_t> one_note_song(uint32_t note_ms, uint32_t song_ms) {
    Track t;
    t.tempo(0, 1000000).event(0, {0xC0, 0}).note(50, 0, 60, 110).note(note_ms, 0, 60, 0);
    t.end(song_ms - note_ms - 50);
    return midi_file(0, 1000, {t});
}

// A dense General MIDI song: all 16 channels playing four-note chords that
// change every half second, for `seconds`.
inline std::vector<uint8_t> dense_song(int seconds) {
    std::vector<Track> tracks;
    Track conductor;
    conductor.tempo(0, 500000).end(uint32_t(seconds) * 960);
    tracks.push_back(conductor);
    for (int ch = 0; ch < 16; ++ch) {
        Track t;
        t.event(0,
                {uint8_t(0xC0 | ch), uint8_t(ch == 9 ? 0 : ch * 8)});  // channel 10: the drum kit
        const int base = ch == 9 ? 36 : 36 + (ch % 4) * 12;
        for (int beat = 0; beat < seconds * 2; ++beat) {
            const int root = base + (beat * 5) % 12;
            for (int k : {0, 4, 7, 11}) t.note(0, ch, root + k, 70 + ch);
            for (int k : {0, 4, 7, 11}) t.note(k == 0 ? 480 : 0, ch, root + k, 0);
        }
        t.end(0);
        tracks.push_back(t);
    }
    return midi_file(1, 480, tracks);
}

}  // namespace tarv::midi_test
