// The mixer with 32 looping channels in the formats games use (44100 Hz
// stereo and 22050 Hz mono 16-bit, 22050 Hz mono 8-bit), levels and pans
// varied, refilled along the output as a virtual clock does: one second of
// output against memcpy of the same output bytes. Target: mixing costs at
// most 1/100 of real time (`real_time_share` <= 0.01).
//
// The soak: 60 s of a virtual clock's output with 32 looping channels,
// Ogg music among them and WAVE up to 96 kHz, refilled every 100 ms of
// output as a headless run does. Every ring must stay ahead of its play
// cursor the whole time (`late_channels` 0; `lowest_lead_ms`: the smallest
// margin any ring kept when its refill came).
#include <limits>
#include <random>
#include <vector>

#include "bench_util.h"
#include "sound/ogg_test_encoder.h"
#include "sound/sound_state.h"

namespace tarv::bench {
namespace {

std::vector<uint8_t> noise_wave(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t seed) {
    const uint32_t align = channels * bits / 8u;
    const uint32_t bytes = rate * align * 2;  // two seconds
    std::vector<uint8_t> w(44 + bytes);
    std::mt19937 rng(seed);
    for (size_t k = 44; k < w.size(); ++k) w[k] = uint8_t(rng());
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int k = 0; k < n; ++k) w[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    std::memcpy(w.data(), "RIFF", 4);
    put(4, 36 + bytes, 4);
    std::memcpy(w.data() + 8, "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, channels, 2);
    put(24, rate, 4);
    put(28, rate * align, 4);
    put(32, align, 2);
    put(34, bits, 2);
    std::memcpy(w.data() + 36, "data", 4);
    put(40, bytes, 4);
    return w;
}

void BM_Mix32ChannelsVsMemcpy(benchmark::State& state) {
    SoundState sound;
    sound.start_output(false);
    for (int k = 0; k < SoundState::kChannels; ++k) {
        const int kind = k % 4;
        auto wave = kind < 2    ? noise_wave(44100, 2, 16, uint32_t(k))
                    : kind == 2 ? noise_wave(22050, 1, 16, uint32_t(k))
                                : noise_wave(22050, 1, 8, uint32_t(k));
        SoundChannel* c = sound.channel(sound.add_channel(make_channel("b.wav", wave, 1)));
        sound.play(*c, 0, -100 * k, 600 * (k - 16), 1, 0);
    }
    constexpr int kFrames = int(Mixer::kRate);  // one second
    std::vector<int16_t> out(size_t(kFrames) * 2), copy(out.size());
    compare(
        state, kFrames,
        [&] {
            for (int done = 0; done < kFrames; done += 1024) {
                sound.mixer.mix(out.data() + size_t(done) * 2, std::min(1024, kFrames - done));
            }
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            std::memcpy(copy.data(), out.data(), out.size() * sizeof(int16_t));
            benchmark::DoNotOptimize(copy.data());
        });
    // CPU seconds per second of sound: frames per second of real time over
    // the mixer's frame rate.
    state.counters["real_time_share"] = double(Mixer::kRate) / (state.counters["ours_M/s"] * 1e6);
    state.counters["target_share"] = 0.01;
}
BENCHMARK(BM_Mix32ChannelsVsMemcpy)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_Soak60Seconds32Channels(benchmark::State& state) {
    const std::vector<uint8_t> music = encode_ogg(test::music_signal(20 * 44100, 2, 44100, 9), {});
    int64_t late = 0;
    double lowest_lead_ms = std::numeric_limits<double>::max();
    double cpu = 0;
    constexpr int64_t kSeconds = 60;
    for (auto _ : state) {
        SoundState sound;
        sound.start_output(false);
        for (int k = 0; k < SoundState::kChannels; ++k) {
            std::unique_ptr<SoundChannel> channel;
            switch (k % 5) {
                case 0:
                    channel = make_channel("music.ogg", music, 1);
                    open_ogg(*channel, nullptr);
                    break;
                case 1:
                    channel = make_channel("a.wav", noise_wave(44100, 2, 16, uint32_t(k)), 1);
                    break;
                case 2:
                    channel = make_channel("b.wav", noise_wave(22050, 1, 16, uint32_t(k)), 1);
                    break;
                case 3:
                    channel = make_channel("c.wav", noise_wave(11025, 1, 8, uint32_t(k)), 1);
                    break;
                default:
                    channel = make_channel("d.wav", noise_wave(96000, 2, 16, uint32_t(k)), 1);
                    break;
            }
            SoundChannel* c = sound.channel(sound.add_channel(std::move(channel)));
            sound.play(*c, 0, -150 * k, 500 * (k - 16), 1, 0);
        }
        std::vector<int16_t> out(1024 * 2);
        const double t0 = cpu_seconds();
        for (int64_t done = 0; done < kSeconds * Mixer::kRate; done += 1024) {
            sound.mixer.mix(out.data(), 1024);
            benchmark::DoNotOptimize(out.data());
        }
        cpu += cpu_seconds() - t0;
        for (int k = 0; k < SoundState::kChannels; ++k) {
            const SoundChannel& c = *sound.channel(k);
            const PcmLayout layout = channel_layout(c);
            const double lead_ms =
                double(c.lowest_lead) * 1000.0 / (layout.rate * layout.frame_bytes());
            lowest_lead_ms = std::min(lowest_lead_ms, lead_ms);
            if (c.lowest_lead <= 0) ++late;
        }
    }
    state.counters["late_channels"] = double(late);
    state.counters["lowest_lead_ms"] = lowest_lead_ms;
    state.counters["real_time_share"] = cpu / (double(kSeconds) * double(state.iterations()));
    if (late > 0) state.SkipWithError("a ring fell behind its play cursor");
}
BENCHMARK(BM_Soak60Seconds32Channels)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace tarv::bench
