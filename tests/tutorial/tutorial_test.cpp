// The tutorial as a new maker follows it: docs/tutorial.md quotes every
// step's source as it is in docs/tutorial/, and every step, assembled and
// run headless with the media the tutorial describes, does what the text
// says: no warning, the titles it names, the picture where a sprite is, the
// music in the sound output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/png.h"
#include "demo_sounds.h"
#include "encoders/image_encoders.h"
#include "gfx/image_codec.h"
#include "movie/movie_maker.h"
#include "asm/assembler.h"

namespace fs = std::filesystem;

namespace tarv {
namespace {

const fs::path kSources = fs::path(TARV_SOURCE_DIR) / "docs" / "tutorial";

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_all(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Pictures are stored bottom row first.
std::vector<uint32_t> picture(int w, int h, uint32_t (*colour)(int x, int y, int w, int h)) {
    std::vector<uint32_t> p(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            p[size_t(h - 1 - y) * size_t(w) + size_t(x)] = colour(x, y, w, h);
    }
    return p;
}

// The media the tutorial's game loads, made with the project's encoders:
// a sky over green ground, a round yellow hero with soft edges, two doors,
// the demo's music and click, and a three-second film.
void make_media(const fs::path& game) {
    write_all(game / "bg.bmp", encode_bmp(640, 480, picture(640, 480, [](int, int y, int, int h) {
                                              return y < h * 2 / 3 ? 0xFF4080C0u - uint32_t(y / 8)
                                                                   : 0xFF208030u;
                                          })));
    write_all(game / "hero.bmp", encode_bmp(64, 64, picture(64, 64, [](int x, int y, int, int) {
                                                const double d = std::hypot(x - 31.5, y - 31.5);
                                                if (d > 31) return 0u;
                                                return d > 29 ? 0x80F0D020u : 0xFFF0D020u;
                                            })));
    write_all(
        game / "red.bmp",
        encode_bmp(160, 60, picture(160, 60, [](int, int, int, int) { return 0xFFC02020u; })));
    write_all(
        game / "blue.bmp",
        encode_bmp(160, 60, picture(160, 60, [](int, int, int, int) { return 0xFF2040C0u; })));
    ASSERT_TRUE(demo::write_sounds(game));
    movie_test::FilmSpec film;
    ASSERT_TRUE(movie_test::make_film(game / "intro.avi", film));
}

struct Outcome {
    int status = -1;
    std::string trace;
    PngImage shot;
};

class Tutorial : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("tarv_tutorial_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "game" / "obj");
        fs::create_directories(root / "user");
        std::ofstream(root / "game" / "gamestr.txt") << "Tutorial\nmain\nTUTORIAL\nTUTORIAL\n";
        make_media(root / "game");
    }
    void TearDown() override { fs::remove_all(root); }

    // Assembles the step and runs it headless until `until_ms`, with mouse
    // input `input` (lines of the input file); the user folder is kept
    // between runs of one test.
    Outcome run(const std::string& step, int until_ms, const std::string& input = "") {
        AsmResult object = assemble(read_all(kSources / step));
        EXPECT_TRUE(object.ok()) << step << ": " << object.errors[0].text;
        write_all(root / "game" / "obj" / "main.o", object.image);
        std::ofstream(root / "input.txt") << input;
        const fs::path trace = root / "trace.jsonl", shot = root / "shot.png";
        fs::remove(trace);
        fs::remove(shot);
        // The deadline: timeout ends a run that would hang, and system reaps it.
        const std::string command =
            "timeout -k 5 60 '" + (fs::path(TARV_BINARY_DIR) / "tarv").string() +
            "' --headless -w --until " + std::to_string(until_ms) + " --trace '" + trace.string() +
            "' --screenshot '" + shot.string() + "' --audio-out '" + (root / "out.wav").string() +
            "' --user-dir '" + (root / "user").string() + "' --input '" +
            (root / "input.txt").string() + "' '" + (root / "game").string() + "' 2>/dev/null";
        const int status = std::system(command.c_str());
        Outcome r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.trace = read_all(trace);
        read_png(shot, r.shot);
        EXPECT_EQ(r.status, 0) << step << "\n" << r.trace;
        EXPECT_EQ(r.trace.find("\"ev\":\"warn\""), std::string::npos) << step << "\n" << r.trace;
        EXPECT_EQ(r.trace.find("\"ev\":\"box\""), std::string::npos) << step << "\n" << r.trace;
        return r;
    }

    static bool titled(const Outcome& r, const std::string& title) {
        return r.trace.find("{\"ev\":\"title\",\"text\":\"" + title + "\"}") != std::string::npos;
    }

    static uint32_t pixel(const Outcome& r, int x, int y) {
        if (x >= r.shot.width || y >= r.shot.height) return 0;
        return r.shot.pixels[size_t(y) * size_t(r.shot.width) + size_t(x)] & 0xFFFFFF;
    }

    // Peak of the 16-bit samples in the sound output after `from_s` seconds.
    int loudness(double from_s) const {
        const std::string wav = read_all(root / "out.wav");
        int peak = 0;
        for (size_t i = 44 + size_t(from_s * 44100) * 4; i + 1 < wav.size(); i += 2) {
            peak =
                std::max(peak, std::abs(int(int16_t(uint8_t(wav[i]) | uint8_t(wav[i + 1]) << 8))));
        }
        return peak;
    }

    fs::path root;
};

TEST(TutorialText, QuotesEverySourceAsItIs) {
    const std::string doc = read_all(fs::path(TARV_SOURCE_DIR) / "docs" / "tutorial.md");
    int quoted = 0;
    for (const auto& entry : fs::directory_iterator(kSources)) {
        const std::string name = entry.path().filename().string();
        const std::string marker = "<!-- tutorial/" + name + " -->\n```\n";
        const size_t at = doc.find(marker);
        ASSERT_NE(at, std::string::npos) << name << " is not quoted in docs/tutorial.md";
        const size_t start = at + marker.size();
        const size_t end = doc.find("```\n", start);
        EXPECT_EQ(doc.substr(start, end - start), read_all(entry.path())) << name;
        ++quoted;
    }
    EXPECT_EQ(quoted, 8);
}

TEST_F(Tutorial, EveryStepDoesWhatTheTextSays) {
    Outcome shown = run("1-picture.tasm", 500);
    EXPECT_TRUE(titled(shown, "My first game"));
    EXPECT_NE(pixel(shown, 320, 100), 0u);  // the picture, not a black screen

    Outcome walked = run("2-sprite.tasm", 3000);
    EXPECT_TRUE(titled(walked, "The hero has arrived"));
    EXPECT_EQ(pixel(walked, 432, 332), 0xF0D020u);  // the hero's middle at x = 400
    EXPECT_EQ(pixel(walked, 200, 332), 0x208030u);  // the ground where it passed

    Outcome text = run("3-text.tasm", 3000);
    int lit = 0;
    for (int y = 40; y < 70; ++y) {
        for (int x = 40; x < 300; ++x) lit += pixel(text, x, y) >= 0xE0E0E0;
    }
    EXPECT_GT(lit, 100);  // white letters on the sky

    const std::string click_hero = "2500 move 432 332\n2600 down left\n2650 up left\n";
    EXPECT_TRUE(titled(run("4-click.tasm", 6000, click_hero), "You found the hero!"));
    EXPECT_TRUE(
        titled(run("4-click.tasm", 6000, "2500 move 100 400\n2600 down left\n"), "Missed!"));

    const std::string pick_red = click_hero + "3500 move 180 130\n3600 down left\n3650 up left\n";
    EXPECT_TRUE(titled(run("5-choice.tasm", 8000, pick_red), "You chose the red door"));

    // The save: the first run finds none, the second the choice of the first.
    Outcome first = run("6-save.tasm", 8000, pick_red);
    EXPECT_TRUE(titled(first, "No choice saved yet"));
    Outcome second =
        run("6-save.tasm", 8000, click_hero + "3500 move 460 130\n3600 down left\n3650 up left\n");
    EXPECT_TRUE(titled(second, "Last time you chose door 1"));
    EXPECT_TRUE(titled(second, "You chose the blue door"));

    Outcome music = run("7-music.tasm", 8000, pick_red);
    EXPECT_TRUE(titled(music, "You chose the red door"));
    EXPECT_GT(loudness(0.5), 1000);

    const std::string later =
        "5500 move 432 332\n5600 down left\n5650 up left\n"
        "6500 move 180 130\n6600 down left\n6650 up left\n";
    Outcome film = run("8-movie.tasm", 12000, later);
    const size_t intro = film.trace.find("\"text\":\"The film ended\"");
    EXPECT_NE(intro, std::string::npos);
    EXPECT_LT(intro, film.trace.find("\"text\":\"You chose the red door\""));
}

}  // namespace
}  // namespace tarv
