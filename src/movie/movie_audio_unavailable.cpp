// Movie sound in a build without FFmpeg: never ok().
#include "movie/movie_audio.h"

namespace tarv {

SoundDecoder::SoundDecoder(MovieContainer& container) : container_(container) {}
SoundDecoder::~SoundDecoder() = default;
void SoundDecoder::start_at(int64_t) {}
size_t SoundDecoder::read(int16_t*, size_t) {
    return 0;
}

}  // namespace tarv
