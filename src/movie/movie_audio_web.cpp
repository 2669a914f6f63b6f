// Movie sound in the browser build: the page decoded the whole sound track
// at 44100 Hz when it opened the film; reading copies it out and rounds it
// to 16 bits as the desktop's converter does.
#include <algorithm>
#include <cmath>
#include <vector>

#include "movie/movie_audio.h"
#include "movie/movie_page_web.h"

namespace tarv {

SoundDecoder::SoundDecoder(MovieContainer& container) : container_(container) {
    stream_ = container.audio_stream();
}

SoundDecoder::~SoundDecoder() = default;

bool SoundDecoder::ok() const {
    return stream_ > 0;
}

void SoundDecoder::start_at(int64_t frame) {
    position_ = std::max<int64_t>(frame, 0);
}

size_t SoundDecoder::read(int16_t* stereo, size_t frames) {
    if (!ok() || frames == 0 || position_ > INT32_MAX) return 0;
    const int asked = int(std::min<size_t>(frames, 1 << 20));
    std::vector<float> left(static_cast<size_t>(asked)), right(static_cast<size_t>(asked));
    const int got = tarv_movie_sound(stream_, int(position_), asked, left.data(), right.data());
    for (int i = 0; i < got; ++i) {
        stereo[2 * i] = int16_t(std::clamp(std::lrint(left[size_t(i)] * 32768.0f), -32768L, 32767L));
        stereo[2 * i + 1] =
            int16_t(std::clamp(std::lrint(right[size_t(i)] * 32768.0f), -32768L, 32767L));
    }
    position_ += got;
    return size_t(std::max(got, 0));
}

}  // namespace tarv
