// The sound of a movie: the whole audio stream decoded at once into the
// mixer's format (44100 Hz, stereo, signed 16-bit), sample 0 at the start
// of the movie. Keeping it whole makes playing a range of frames a matter
// of slicing it, and keeps the output the same from run to run.
#pragma once

#include <cstdint>
#include <vector>

#include "movie/movie_input.h"

namespace tarv {

// At most this much sound is kept; the rest of a longer movie plays silent.
constexpr int64_t kMaxMovieAudioSeconds = 15 * 60;

// Interleaved stereo samples; empty when the container has no audio stream
// or its codec cannot be decoded. Damaged packets are skipped.
std::vector<int16_t> decode_movie_audio(MovieContainer& container);

}  // namespace tarv
