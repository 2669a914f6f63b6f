// Ripped CD tracks: decoding WAVE and FLAC files into the output format
// exactly, rates and layouts converted, a repeating track starting over,
// files that are no audio refused, and the disc's tracks found by name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "cd_media.h"
#include "files/files_state.h"
#include "sound/cd_player.h"
#include "sound/cd_track.h"

namespace tarv {
namespace {

using cd_test::write_flac;
using cd_test::write_wave;
namespace fs = std::filesystem;

struct TempFolder {
    TempFolder() {
        static int counter = 0;
        path = fs::temp_directory_path() /
               ("tarv_cd_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// A recognisable stereo ramp: left counts up, right counts down.
std::vector<int16_t> ramp(size_t frames) {
    std::vector<int16_t> s(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        s[2 * i] = int16_t(i * 7 % 30000);
        s[2 * i + 1] = int16_t(-int(i * 3 % 30000));
    }
    return s;
}

std::vector<int16_t> read_all(PcmSource& source, size_t frames, size_t& produced) {
    std::vector<int16_t> out(frames * 2, 0);
    produced = 0;
    // In pieces of a stream block, as the stream asks.
    while (produced < frames) {
        const size_t want = std::min<size_t>(2048, frames - produced);
        const size_t n = source.read(out.data() + produced * 2, want);
        produced += n;
        if (n < want) break;
    }
    return out;
}

TEST(CdTrack, WaveAndFlacTracksDecodeExactlyAndEndWithTheFile) {
    TempFolder dir;
    const auto samples = ramp(30000);
    write_wave(dir.path / "a.wav", 44100, 2, samples);
    ASSERT_TRUE(write_flac(dir.path / "a.flac", samples));
    for (const char* name : {"a.wav", "a.flac"}) {
        auto track = open_cd_track(dir.path / name, false);
        ASSERT_NE(track, nullptr) << name;
        size_t n = 0;
        auto out = read_all(*track, 40000, n);
        EXPECT_EQ(n, 30000u) << name;
        out.resize(n * 2);
        EXPECT_EQ(out, samples) << name;
    }
}

TEST(CdTrack, OtherLayoutsAreConvertedAndRepeatingTracksStartOver) {
    TempFolder dir;
    // Mono at 22050 Hz: twice as many output frames, both sides alike, full level.
    std::vector<int16_t> mono(11025, 8000);
    write_wave(dir.path / "m.wav", 22050, 1, mono);
    auto track = open_cd_track(dir.path / "m.wav", false);
    ASSERT_NE(track, nullptr);
    size_t n = 0;
    const auto out = read_all(*track, 44100, n);
    EXPECT_NEAR(double(n), 22050.0, 64.0);
    EXPECT_EQ(out[2 * 10000], out[2 * 10000 + 1]);
    EXPECT_NEAR(out[2 * 10000], 8000, 2);

    // Repeating: the samples come round again and the track never ends.
    const auto samples = ramp(5000);
    write_wave(dir.path / "r.wav", 44100, 2, samples);
    auto again = open_cd_track(dir.path / "r.wav", true);
    ASSERT_NE(again, nullptr);
    const auto looped = read_all(*again, 12000, n);
    EXPECT_EQ(n, 12000u);
    for (size_t i : {0u, 4999u, 5000u, 10000u, 11999u}) {
        EXPECT_EQ(looped[2 * i], samples[2 * (i % 5000)]) << i;
        EXPECT_EQ(looped[2 * i + 1], samples[2 * (i % 5000) + 1]) << i;
    }
}

TEST(CdTrack, FilesWithoutAudioAreRefused) {
    TempFolder dir;
    std::ofstream(dir.path / "junk.ogg") << "this is no audio file at all";
    EXPECT_EQ(open_cd_track(dir.path / "junk.ogg", false), nullptr);
    std::ofstream(dir.path / "empty.flac");
    EXPECT_EQ(open_cd_track(dir.path / "empty.flac", true), nullptr);
    EXPECT_EQ(open_cd_track(dir.path / "missing.wav", false), nullptr);
}

TEST(CdTrack, TheDiscsTracksAreFoundInTheDataFolderThenBesideTheGame) {
    TempFolder game;
    fs::create_directories(game.path / "disc" / "DATA");
    fs::create_directories(game.path / "cd");
    const std::vector<int16_t> s(8, 0);
    write_wave(game.path / "disc" / "DATA" / "TRACK02.WAV", 44100, 2, s);
    write_wave(game.path / "disc" / "DATA" / "track03.wav", 44100, 2, s);
    write_wave(game.path / "cd" / "track03.wav", 44100, 2, s);  // the data folder wins
    write_wave(game.path / "cd" / "Track05.Wav", 44100, 2, s);
    write_wave(game.path / "cd" / "track100.wav", 44100, 2, s);  // no such track number
    std::ofstream(game.path / "cd" / "track04.mp3") << "x";      // not a track's kind
    FilesState files;
    files.game_folder = game.path;
    const auto tracks = find_cd_tracks(files, "disc\\DATA\\");
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks.at(2).filename(), "TRACK02.WAV");
    EXPECT_EQ(tracks.at(3), game.path / "disc" / "DATA" / "track03.wav");
    EXPECT_EQ(tracks.at(5).filename(), "Track05.Wav");
}

}  // namespace
}  // namespace tarv
