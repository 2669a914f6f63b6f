// Movie containers from arbitrary bytes: opened with FFmpeg's own probing
// limits through the engine's reader, then a few pictures decoded,
// converted and sought, and the sound decoded from the start and from a
// place far in. Nothing may crash,
// hang or read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "movie/movie_audio.h"
#include "movie/movie_input.h"
#include "movie/movie_video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    const std::span<const uint8_t> bytes(data, size);
    if (auto container = MovieContainer::open_memory(bytes)) {
        VideoDecoder decoder(*container);
        std::vector<uint32_t> pixels(64 * 48);
        VideoPicture picture;
        for (int n = 0; decoder.ok() && n < 24 && decoder.next(picture); ++n) {
            decoder.convert(pixels.data(), 64, 48);
        }
        if (decoder.ok()) {
            decoder.seek_to(3);
            if (decoder.next(picture)) decoder.convert(pixels.data(), 17, 9);
        }
    }
    for (const int64_t first : {0, 10 * SoundDecoder::kRate}) {
        if (auto container = MovieContainer::open_memory(bytes)) {
            SoundDecoder sound(*container);
            sound.start_at(first);
            std::vector<int16_t> samples(4096 * 2);
            // Bounded: a hostile rate may stretch a little input a long way.
            for (int n = 0; n < 64 && sound.read(samples.data(), 4096) == 4096; ++n) {
            }
        }
    }
    return 0;
}
