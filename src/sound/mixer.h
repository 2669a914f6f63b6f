// The mixer: sums every playing voice into the output format (44100 Hz,
// stereo, signed 16-bit) with saturation. Each voice is converted from its
// own rate and layout, and scaled by its volume and pan in hundredths of a
// decibel: gain 10^(v/2000), -10000 and below silent; pan lowers the far
// side by the same law (positive pan lowers the left). A 44100 Hz stereo
// 16-bit voice at volume 0 and pan 0 reaches the output unchanged.
//
// Four mixer lines (master, wave, synthesizer, CD) each carry a volume
// 0..65535 applied as a linear factor (65535 is unity) and a mute; a voice
// plays through its own line and the master line scales the sum.
//
// mix() is the audio callback's work: it neither allocates nor waits on
// anything but the short lock that add, remove and set_levels also take.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

#include "sound/voice.h"

namespace tarv {

// The 16.16 gain of a level in hundredths of a decibel (0 is unity).
int32_t level_gain(int32_t hundredths_db);

class Mixer {
  public:
    static constexpr uint32_t kRate = 44100;
    static constexpr int kMaxVoices = 40;

    // Voices start and stop playing here; a removed voice is no longer
    // touched once remove returns. False when every voice slot is taken.
    bool add(Voice& voice);
    void remove(Voice& voice);
    bool playing(const Voice& voice);
    void set_levels(Voice& voice, int32_t volume, int32_t pan);

    // A mixer line's setting: volume 0..65535 and mute.
    struct LineLevel {
        uint32_t volume = 65535;
        bool muted = false;
    };
    static constexpr int kLines = 4;
    void set_line(MixerLine line, LineLevel level);
    LineLevel line(MixerLine line);
    // Silences the whole output while set, whatever the lines say (the
    // engine's fast-forward), without touching the lines' settings.
    void set_silenced(bool silenced);
    // Holds every voice where it is while set (the game stopped under the
    // debugger): the output is silence, no voice moves on, no ring drains
    // and the interval hook waits; cleared, everything goes on from there.
    void set_paused(bool paused);

    // Writes `frames` stereo frames of mixed output.
    void mix(int16_t* out, int frames);

    // Runs `hook` after every `interval` output frames, between two mixes
    // (a virtual clock refills its streams this way, in step with output).
    void set_interval_hook(uint32_t interval, std::function<void()> hook);
    uint64_t frames_mixed();

  private:
    static constexpr int kChunk = 1024;
    void mix_chunk(int16_t* out, int frames);

    std::mutex mutex_;
    std::array<Voice*, kMaxVoices> voices_{};
    int count_ = 0;
    std::array<int32_t, kChunk * 2> sum_{};
    std::array<LineLevel, kLines> lines_{};
    std::array<int32_t, kLines> line_gain_{65536, 65536, 65536, 65536};  // 16.16
    bool silenced_ = false;
    bool paused_ = false;
    uint64_t frames_mixed_ = 0;
    uint32_t interval_ = 0;
    uint64_t next_hook_ = 0;
    std::function<void()> hook_;
};

}  // namespace tarv
