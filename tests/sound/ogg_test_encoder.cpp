/*
 * Builds an interleaved float signal from three sine partials per channel plus uniform noise,
 * using a seeded generator so equal arguments give equal samples.
 */
#include "sound/ogg_test_encoder.h"

#include <cmath>
#include <random>

namespace tarv::test {

std::vector<float> music_signal(int64_t frames, int channels, long rate, uint32_t seed,
                                float noise_peak) {
    std::vector<float> out(size_t(frames) * size_t(channels));
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-noise_peak, noise_peak);
    std::uniform_int_distribution<int> note(40, 80);
    const int64_t note_frames = rate / 4;
    double freq[3] = {};
    double phase[3] = {};
    for (int64_t i = 0; i < frames; ++i) {
        // All three partials jump to new random pitches every rate / 4 frames (11025 at 44100 Hz),
        // starting at frame 0.
        if (i % note_frames == 0)
            for (double& f : freq) f = 440.0 * std::pow(2.0, (note(random) - 69) / 12.0);
        for (int c = 0; c < channels; ++c) {
            double v = 0;
            // Each channel shifts partial k by c * 0.7 * (k + 1) radians, so channels differ while
            // sharing pitch.
            for (int k = 0; k < 3; ++k) v += std::sin(phase[k] + c * 0.7 * (k + 1));
            // The peak stays within 3 * 0.15 = 0.45 plus noise_peak.
            out[size_t(i) * size_t(channels) + size_t(c)] = float(0.15 * v) + noise(random);
        }
        for (int k = 0; k < 3; ++k) phase[k] += 2.0 * M_PI * freq[k] / double(rate);
    }
    return out;
}

}  // namespace tarv::test
