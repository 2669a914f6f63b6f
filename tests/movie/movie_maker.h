// Small films for the movie tests and benchmark, made with FFmpeg's
// encoders: every frame one flat colour that encodes its frame number, and
// a steady tone on the sound track.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tarv::movie_test {

struct FilmSpec {
    std::string video_codec = "mpeg1video";  // or "mpeg4"
    std::string audio_codec = "mp2";         // "pcm_s16le", or "" for none
    int width = 160, height = 120;
    int frames = 90;
    int rate = 30;
    int tone_amplitude = 8000;  // of a sine, both channels
    bool numbered = true;       // false: a moving picture (for the benchmark)
    int bit_rate = 0;           // 0: a fixed fine quantiser, else a target in bits a second
    int tone_hz = 441;          // another pitch makes every sample's place in the sound tell
    std::string container = "avi";  // or "webm" (with libvpx and libvorbis)
};

// Writes the film; false when FFmpeg refused.
bool make_film(const std::filesystem::path& path, const FilmSpec& spec);

// The flat colour (0x00RRGGBB) of frame `number`, and the frame number a
// decoded colour stands for (-1 when it is none of them).
uint32_t frame_colour(int number);
int frame_of_colour(uint32_t colour);

}  // namespace tarv::movie_test
