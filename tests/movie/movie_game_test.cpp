// A game that plays a film, run by the program itself on the virtual
// clock: the main loop takes the film's frames, the screenshot shows the
// frame due, --audio-out holds its tone at the volume asked, and after
// moviestop the game picture is back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/png.h"
#include "movie/movie_maker.h"
#include "asm/assembler.h"

namespace tarv::movie_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScript = R"(
    scrinit 320, 240, 32, 8
    movieplay "one.avi", -1, 0, 0, 0, -600
top:
    wait 16
    push @done
    moviestate
    push 1
    eq
    sifgoto                     ; leaves once the state is no longer 1
    push @top
    sgoto
done:
    title "ended"
    moviestop
    end
)";

struct Game {
    fs::path folder = fs::temp_directory_path() / ("tarv_movie_game_" + std::to_string(::getpid()));
    Game() {
        fs::create_directories(folder / "obj");
        std::ofstream(folder / "gamestr.txt") << "TarvTest\nmain\nTARVTEST\nTARVTEST\n";
        const AsmResult object = assemble(kScript);
        EXPECT_TRUE(object.ok());
        std::ofstream(folder / "obj" / "main.o", std::ios::binary)
            .write(reinterpret_cast<const char*>(object.image.data()),
                   std::streamsize(object.image.size()));
        EXPECT_TRUE(make_film(folder / "one.avi", FilmSpec{}));
    }
    ~Game() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // Runs the program on the game with `options`; its exit status.
    int run(const std::string& options) const {
        const fs::path tarv = fs::path(TARV_BINARY_DIR) / "tarv";
        const std::string command = "'" + tarv.string() + "' --headless --user-dir '" +
                                    (folder / "user").string() + "' " + options + " '" +
                                    folder.string() + "' > '" + (folder / "trace").string() + "'";
        return std::system(command.c_str());
    }
    std::string trace() const {
        std::ifstream in(folder / "trace");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// The 16-bit samples of a WAVE file's data chunk.
std::vector<int16_t> wave_samples(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string bytes(b.begin(), b.end());
    const size_t data = bytes.find("data");
    std::vector<int16_t> out;
    if (data == std::string::npos) return out;
    for (size_t k = data + 8; k + 1 < bytes.size(); k += 2)
        out.push_back(int16_t(uint8_t(bytes[k]) | uint8_t(bytes[k + 1]) << 8));
    return out;
}

TEST(MovieGame, TheProgramShowsTheFrameDueAndCapturesTheToneThenRedraws) {
    if (!fs::exists(fs::path(TARV_BINARY_DIR) / "tarv")) GTEST_SKIP() << "the program is not built";
    const Game game;
    const fs::path shot = game.folder / "shot.png", sound = game.folder / "sound.wav";
    ASSERT_EQ(game.run("--until 1500 --trace - --screenshot '" + shot.string() + "' --audio-out '" +
                       sound.string() + "'"),
              0);
    PngImage picture;
    ASSERT_TRUE(read_png(shot, picture));
    ASSERT_EQ(picture.width, 320);
    auto at = [&](int x, int y) { return picture.pixels[size_t(y) * 320 + size_t(x)] & 0xFFFFFF; };
    // 1.5 s into a 30-a-second film, centred at its native 160 x 120.
    const int shown = frame_of_colour(at(160, 120));
    EXPECT_GE(shown, 44);
    EXPECT_LE(shown, 45);
    EXPECT_EQ(frame_of_colour(at(80, 60)), shown);
    EXPECT_EQ(frame_of_colour(at(239, 179)), shown);
    EXPECT_EQ(at(79, 60), 0u);
    EXPECT_EQ(at(240, 179), 0u);

    const std::vector<int16_t> samples = wave_samples(sound);
    ASSERT_GE(samples.size(), size_t(44100) * 2);
    int peak = 0;
    for (size_t k = 44100; k < samples.size(); ++k)
        peak = std::max(peak, std::abs(int(samples[k])));
    EXPECT_NEAR(peak, 8000 * std::pow(10.0, -0.3), 200);  // -6 dB

    // To the end: the script sees the film end, stops it, and the screen is redrawn.
    ASSERT_EQ(game.run("--trace - --screenshot '" + shot.string() + "'"), 0);
    EXPECT_NE(game.trace().find("\"text\":\"ended\""), std::string::npos);
    ASSERT_TRUE(read_png(shot, picture));
    EXPECT_EQ(at(160, 120), 0u);
}

}  // namespace
}  // namespace tarv::movie_test
