// Fuzzes WAVE data: the tag search and the parsed fields, then a channel
// streaming the data once and looping, through refill passes,
// mixed at two levels.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sound/sound_state.h"
#include "sound/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tarv::WaveFile wave = tarv::parse_wave(std::span<const uint8_t>(data, size));
    if (wave.data_offset + wave.data_present > size) __builtin_trap();
    tarv::SoundState sound;
    sound.start_output(false);
    std::vector<int16_t> out(2 * 4096);
    for (int mode = 0; mode < 2; ++mode) {
        std::vector<uint8_t> bytes(data, data + size);
        const int n = sound.add_channel(tarv::make_channel("f.wav", std::move(bytes), 1));
        tarv::SoundChannel* channel = sound.channel(n);
        sound.play(*channel, 0, -300 * mode, 2000 - 4000 * mode, mode, 0);
        // Several refill passes (one every 4410 frames).
        for (int k = 0; k < 8; ++k) sound.mixer.mix(out.data(), 4096);
    }
    return 0;
}
