// Makes the media game of the browser checks (tests/web/media.tsc plays
// it): a MIDI song, a FLAC and an Ogg CD track in a copied disc folder, and
// a VP8 film with a Vorbis tone in WebM, a form both FFmpeg and the
// browser's own decoders play. Every sound starts and ends at a time the
// checks can find: the song 3-4.5 s, track 2 (1 s, repeating) at 5.5 s
// until 7 s, track 3 (0.5 s, repeating) at 7.5 s until 9 s, the film at
// 9.5 s for 2 s.
//   make_media_game DIR
//   make_media_game --bench DIR   the benchmark's media instead: a dense
//                                 60 s song and a 640x480 30 fps film of 10 s
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "encoders/ogg_encoder.h"
#include "movie/movie_maker.h"
#include "sound/cd_media.h"
#include "sound/midi_maker.h"

namespace {

namespace fs = std::filesystem;
using namespace tarv;

void write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A melody of eight piano notes, a fifth of a second each, 1.5 s in all.
std::vector<uint8_t> song() {
    midi_test::Track t;
    t.tempo(0, 1000000).event(0, {0xC0, 0});
    for (int key : {60, 64, 67, 72, 67, 64, 60, 55}) t.note(0, 0, key, 100).note(180, 0, key, 0);
    t.end(1500 - 8 * 180);
    return midi_test::midi_file(0, 1000, {t});
}

// Two sines a fifth apart, as 16-bit stereo at 44100 Hz.
std::vector<int16_t> chord(double seconds, double hz) {
    const auto frames = size_t(seconds * 44100);
    std::vector<int16_t> s(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / 44100.0;
        s[2 * i] = int16_t(std::lround(6000 * std::sin(2 * M_PI * hz * t)));
        s[2 * i + 1] = int16_t(std::lround(6000 * std::sin(2 * M_PI * hz * 1.5 * t)));
    }
    return s;
}

// The benchmark's game (tests/web/run-web-bench plays it).
int make_bench(const fs::path& dir) {
    fs::create_directories(dir);
    const std::string gamestr = "TarvBench\r\nbench\r\nTarvBench\r\nBENCH\r\n";
    write(dir / "gamestr.txt", {gamestr.begin(), gamestr.end()});
    write(dir / "song.mid", midi_test::dense_song(60));
    movie_test::FilmSpec film;
    film.container = "webm";
    film.video_codec = "libvpx";
    film.audio_codec = "libvorbis";
    film.width = 640;
    film.height = 480;
    film.frames = 300;
    film.numbered = false;
    film.bit_rate = 1500000;
    return movie_test::make_film(dir / "film.webm", film) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--bench") return make_bench(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_media_game [--bench] DIR\n");
        return 2;
    }
    const fs::path dir = argv[1];
    fs::create_directories(dir / "cd" / "MEDIA");
    const std::string gamestr = "TarvMedia\r\nmedia\r\nTarvMedia\r\nMEDIA\r\n";
    write(dir / "gamestr.txt", {gamestr.begin(), gamestr.end()});
    write(dir / "song.mid", song());
    cd_test::write_wave(dir / "quiet.wav", 44100, 2, std::vector<int16_t>(4410 * 2, 0));
    write(dir / "cd" / "MEDIA" / "pic.at2", {0});
    if (!cd_test::write_flac(dir / "cd" / "MEDIA" / "track02.flac", chord(1.0, 330))) {
        std::fprintf(stderr, "make_media_game: FLAC encoding failed\n");
        return 1;
    }
    const auto loop = chord(0.5, 523.25);
    std::vector<float> floats(loop.size());
    for (size_t i = 0; i < loop.size(); ++i) floats[i] = float(loop[i]) / 32768.0f;
    OggEncodeOptions ogg;
    ogg.quality = 0.5f;
    write(dir / "cd" / "MEDIA" / "track03.ogg", encode_ogg(floats, ogg));

    movie_test::FilmSpec film;
    film.container = "webm";
    film.video_codec = "libvpx";
    film.audio_codec = "libvorbis";
    film.width = 160;
    film.height = 120;
    film.rate = 10;
    film.frames = 20;
    film.bit_rate = 400000;
    film.tone_hz = 660;
    if (!movie_test::make_film(dir / "film.webm", film)) {
        std::fprintf(stderr, "make_media_game: the film could not be encoded\n");
        return 1;
    }
    return 0;
}
