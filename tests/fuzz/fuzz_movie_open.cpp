// Movie containers from arbitrary bytes: opened with FFmpeg's own probing
// limits through the engine's reader, then a few pictures decoded,
// converted and sought, and the sound decoded whole. Nothing may crash,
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
    if (auto container = MovieContainer::open_memory(bytes)) decode_movie_audio(*container);
    return 0;
}
