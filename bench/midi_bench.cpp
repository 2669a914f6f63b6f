// MIDI music into the mixer: a dense General MIDI song (16 channels of
// four-note chords, 60 s) played as the engine plays it (a fresh synth,
// the song's events sent at their frames, rendered into the stream's ring
// by the refills and mixed along the output) against FluidSynth rendering
// the same file alone (its own file player on sample timing, the same
// SoundFont and settings, written to 16-bit samples). Target: ours costs
// at most 1.15 times as much (`ratio` = base time / our time >= 0.87).
#include <fluidsynth.h>

#include <vector>

#include "bench_util.h"
#include "sound/midi_maker.h"
#include "sound/midi_source.h"
#include "sound/sound_state.h"

namespace tarv::bench {
namespace {

constexpr int kSeconds = 60;

void BM_MidiIntoMixerVsFluidSynthAlone(benchmark::State& state) {
    const std::vector<uint8_t> file = midi_test::dense_song(kSeconds);
    const std::string soundfont = find_soundfont("");
    std::string error;
    // Holds the SoundFont's samples so that each synth below shares them.
    const auto keeper = MidiSynth::open(soundfont, error);
    if (!keeper) {
        state.SkipWithError(error.c_str());
        return;
    }
    const MidiSong song = *parse_midi(file, Mixer::kRate);
    SoundState sound;
    sound.start_output(false);
    constexpr int kFrames = int(Mixer::kRate) * kSeconds;
    std::vector<int16_t> out(1024 * 2);
    compare(
        state, kFrames,
        [&] {
            auto synth = MidiSynth::open(soundfont, error);
            MediaStream stream(std::make_unique<MidiSource>(song, *synth, false),
                               MixerLine::synthesizer, 1);
            sound.start_stream(stream);
            for (int done = 0; done < kFrames; done += 1024) sound.mixer.mix(out.data(), 1024);
            benchmark::DoNotOptimize(out.data());
            sound.stop_stream(stream);
        },
        [&] {
            fluid_settings_t* settings = new_fluid_settings();
            set_midi_synth_settings(settings);
            fluid_settings_setstr(settings, "player.timing-source", "sample");
            fluid_synth_t* synth = new_fluid_synth(settings);
            fluid_synth_sfload(synth, soundfont.c_str(), 1);
            fluid_player_t* player = new_fluid_player(synth);
            fluid_player_add_mem(player, file.data(), file.size());
            fluid_player_play(player);
            for (int done = 0; done < kFrames; done += 1024) {
                fluid_synth_write_s16(synth, 1024, out.data(), 0, 2, out.data(), 1, 2);
            }
            benchmark::DoNotOptimize(out.data());
            delete_fluid_player(player);
            delete_fluid_synth(synth);
            delete_fluid_settings(settings);
        });
    // CPU seconds per second of music, for both.
    state.counters["ours_real_time_share"] =
        double(Mixer::kRate) / (state.counters["ours_M/s"] * 1e6);
    state.counters["base_real_time_share"] =
        double(Mixer::kRate) / (state.counters["base_M/s"] * 1e6);
    state.counters["target_ratio"] = 1 / 1.15;
}
BENCHMARK(BM_MidiIntoMixerVsFluidSynthAlone)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace tarv::bench
