// tarvkit as a user meets it: help and version, archives named by any of
// their file names, usage errors that say what is missing, counts in
// English, and pictures re-encoded from BMP as well as PNG. Skipped when
// the tool has not been built.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/png.h"
#include "encoders/image_encoders.h"
#include "gfx/image_codec.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace tarv;

namespace {

struct Output {
    int status = -1;
    std::string text;  // standard output and standard error together
};

// Runs tarvkit with `args` (each quoted for the shell).
Output tarvkit(const std::vector<std::string>& args) {
    std::string command = "'" + (fs::path(TARV_BINARY_DIR) / "tarvkit").string() + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2>&1";
    Output out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.text.append(buf, n);
    const int status = pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

bool has(const Output& o, const std::string& fragment) {
    return o.text.find(fragment) != std::string::npos;
}

class Tarvkit : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(fs::path(TARV_BINARY_DIR) / "tarvkit")) GTEST_SKIP() << "not built";
    }
    files_test::TempFolder dir;
};

TEST_F(Tarvkit, HelpAndVersion) {
    for (const char* h : {"help", "--help", "-h"}) {
        Output o = tarvkit({h});
        EXPECT_EQ(o.status, 0) << h;
        EXPECT_TRUE(has(o, "commands [-o OUT.md]")) << o.text;
    }
    Output o = tarvkit({"help", "list"});
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(has(o, "usage: tarvkit list BASE")) << o.text;
    EXPECT_EQ(tarvkit({"--version"}).text.rfind("tarvkit ", 0), 0u);
    o = tarvkit({});
    EXPECT_EQ(o.status, 2);
    EXPECT_TRUE(has(o, "missing the command")) << o.text;
    EXPECT_EQ(tarvkit({"help", "frobnicate"}).status, 2);
}

TEST_F(Tarvkit, ArchivesByAnyOfTheirNamesAndCountsInEnglish) {
    files_test::write_bytes(dir.path() / "src" / "only.txt", files_test::bytes_of("one entry"));
    const std::string base = (dir.path() / "pic").string();
    Output o = tarvkit({"pack", (dir.path() / "src").string(), "-o", base + ".at2"});
    ASSERT_EQ(o.status, 0) << o.text;
    EXPECT_TRUE(has(o, "1 entry, ")) << o.text;  // not "1 entries"
    EXPECT_TRUE(fs::exists(base + ".at2"));
    EXPECT_FALSE(fs::exists(base + ".at2.at2"));

    for (const std::string& name : {base, base + ".at2", base + ".NME", base + ".det"}) {
        o = tarvkit({"list", name});
        EXPECT_EQ(o.status, 0) << name << ": " << o.text;
        EXPECT_TRUE(has(o, "only.txt")) << o.text;
        EXPECT_TRUE(has(o, "\n1 entry\n")) << o.text;
    }
    o = tarvkit({"unpack", base + ".at2", "-o", (dir.path() / "back").string()});
    EXPECT_EQ(o.status, 0) << o.text;
    EXPECT_TRUE(fs::exists(dir.path() / "back" / "only.txt"));
}

TEST_F(Tarvkit, UsageErrorsNameWhatIsMissing) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"pack"}, "missing the folder to pack"},
        {{"pack", "dir"}, "missing -o OUT"},
        {{"unpack", "-o", "out"}, "missing the archive to unpack"},
        {{"list"}, "missing the archive to list"},
        {{"list", "a", "b"}, "unexpected argument 'b'"},
        {{"img"}, "missing decode or encode"},
        {{"img", "encode", "a.png", "-o", "b.fd"}, "missing --format fd|fe|bmp"},
        {{"img", "decode", "-o", "b.png"}, "missing the picture to decode"},
        {{"asm"}, "no source file given"},
        {{"commands", "-o"}, "-o needs a file name"},
    };
    for (const auto& c : cases) {
        Output o = tarvkit(c.args);
        EXPECT_EQ(o.status, 2) << c.args[0] << ": " << o.text;
        EXPECT_TRUE(has(o, c.message)) << c.args[0] << ": " << o.text;
    }
    // The save tool keeps its one status for every refusal.
    Output o = tarvkit({"save", "decode", "x"});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(has(o, "tarvkit save: decode: missing -o OUT")) << o.text;
}

TEST_F(Tarvkit, EncodeReadsBmpFdAndFeAsWellAsPng) {
    // A 3x2 picture with a translucent pixel, bottom row first.
    const std::vector<uint32_t> pixels = {0xFF102030, 0xFF405060, 0x80708090,
                                          0xFFA0B0C0, 0xFFD0E0F0, 0xFF010203};
    files_test::write_bytes(dir.path() / "a.fd", encode_fd(3, 2, pixels, true));
    const std::string fd = (dir.path() / "a.fd").string();
    const std::string bmp = (dir.path() / "a.bmp").string();
    const std::string fe = (dir.path() / "a.fe").string();
    ASSERT_EQ(tarvkit({"img", "encode", fd, "--format", "bmp", "-o", bmp}).status, 0);
    ASSERT_EQ(tarvkit({"img", "encode", bmp, "--format", "fe", "-o", fe}).status, 0);
    // Every step keeps the pixels: the FE decodes to what the FD held.
    const std::string from_fd = (dir.path() / "fd.png").string();
    const std::string from_fe = (dir.path() / "fe.png").string();
    ASSERT_EQ(tarvkit({"img", "decode", fd, "-o", from_fd}).status, 0);
    ASSERT_EQ(tarvkit({"img", "decode", fe, "-o", from_fe}).status, 0);
    PngImage a, b;
    ASSERT_TRUE(read_png(from_fd, a));
    ASSERT_TRUE(read_png(from_fe, b));
    EXPECT_EQ(a.width, 3);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.pixels[5], 0x80708090u);  // the bottom row comes last in the PNG

    files_test::write_bytes(dir.path() / "junk.png", files_test::bytes_of("not a picture"));
    Output o = tarvkit({"img", "encode", (dir.path() / "junk.png").string(), "--format", "fd", "-o",
                        (dir.path() / "x.fd").string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(has(o, "is not a PNG, BMP, FD or FE picture")) << o.text;
}

TEST_F(Tarvkit, WarnsAboutABmpInfoHeaderLargerThanTheEngineReads) {
    std::vector<uint8_t> bmp = encode_bmp(2, 2, {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0});
    const std::string plain = (dir.path() / "plain.bmp").string();
    const std::string large = (dir.path() / "large.bmp").string();
    const std::string out = (dir.path() / "out.png").string();
    files_test::write_bytes(plain, bmp);
    Output o = tarvkit({"img", "decode", plain, "-o", out});
    EXPECT_EQ(o.status, 0);
    EXPECT_FALSE(has(o, "warning")) << o.text;
    bmp[14] = 124;  // a version 5 header, as image editors write by default
    files_test::write_bytes(large, bmp);
    o = tarvkit({"img", "decode", large, "-o", out});
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(has(o, "warning: " + large + " has a 124-byte BMP info header")) << o.text;
    EXPECT_TRUE(has(o, "BMP3:")) << o.text;
}

// tarvkit web: a site from a game folder, with the lists the page fetches
// the files by; a second run replaces what the first wrote and keeps what
// was added by hand; folders it must not write into are refused.
TEST_F(Tarvkit, WebWritesASiteAndRewritesOnlyItsOwn) {
    using files_test::bytes_of;
    using files_test::write_bytes;
    const fs::path engine = dir.path() / "engine", game = dir.path() / "game";
    const fs::path site = dir.path() / "site";
    for (const char* f : {"tarv.js", "tarv.wasm", "index.html", "page.js", "start.js"}) {
        write_bytes(engine / f, bytes_of(f));
    }
    write_bytes(engine / "fonts" / "face.ttf", bytes_of("font"));
    write_bytes(game / "gamestr.txt", bytes_of("x\r\nmain\r\n"));
    write_bytes(game / "obj" / "main.o", bytes_of("code"));
    write_bytes(game / "say \"hi\".ogg", bytes_of("ogg"));
    write_bytes(game / "\x89\xb9.wav", bytes_of("wav"));  // a Shift_JIS name on disk
    write_bytes(game / "song.mid", bytes_of("MThd"));
    write_bytes(game / ".git" / "HEAD", bytes_of("ref"));
    write_bytes(dir.path() / "gm.sf2", bytes_of("sf2"));
    const std::vector<std::string> args = {"web", game.string(), "-o", site.string(), "--engine",
                                           engine.string(), "--soundfont",
                                           (dir.path() / "gm.sf2").string()};
    Output o = tarvkit(args);
    ASSERT_EQ(o.status, 0) << o.text;
    EXPECT_EQ(files_test::read_text(site / "game" / "files.json"),
              "{\"files\":[\"gamestr.txt\",\"obj/main.o\",\"say \\\"hi\\\".ogg\",\"song.mid\","
              "\"\xe9\x9f\xb3.wav\"]}\n");
    EXPECT_TRUE(fs::exists(site / "game" / "\xe9\x9f\xb3.wav"));
    EXPECT_EQ(files_test::read_text(site / "fonts" / "fonts.json"), "{\"files\":[\"face.ttf\"]}\n");
    EXPECT_EQ(files_test::read_text(site / "soundfont.sf2"), "sf2");
    EXPECT_EQ(files_test::read_text(site / "start.js"), "start.js");
    EXPECT_FALSE(fs::exists(site / "game" / ".git"));

    fs::remove(game / "song.mid");
    write_bytes(site / "robots.txt", bytes_of("mine"));
    o = tarvkit(args);
    ASSERT_EQ(o.status, 0) << o.text;
    EXPECT_FALSE(fs::exists(site / "game" / "song.mid"));
    EXPECT_EQ(files_test::read_text(site / "robots.txt"), "mine");

    write_bytes(dir.path() / "mine" / "notes.txt", bytes_of("keep"));
    const struct {
        std::vector<std::string> args;
        const char* message;
    } refusals[] = {
        {{"web", game.string(), "-o", (dir.path() / "mine").string(), "--engine",
          engine.string()},
         "is not empty and is no site tarvkit web wrote"},
        {{"web", game.string(), "-o", engine.string(), "--engine", engine.string()},
         "cannot be written over the engine folder"},
        {{"web", game.string(), "-o", (dir.path() / "s2").string(), "--engine",
          (dir.path() / "nothing").string()},
         "the browser build is not available"},
        {{"web", engine.string(), "-o", (dir.path() / "s3").string(), "--engine",
          engine.string()},
         "it has no gamestr.txt"},
        {{"web", game.string(), "-o", (game / "site").string(), "--engine", engine.string()},
         "must lie apart"},
    };
    for (const auto& r : refusals) {
        o = tarvkit(r.args);
        EXPECT_EQ(o.status, 1) << r.message << ": " << o.text;
        EXPECT_TRUE(has(o, r.message)) << o.text;
    }
    EXPECT_EQ(files_test::read_text(dir.path() / "mine" / "notes.txt"), "keep");  // untouched
    EXPECT_EQ(tarvkit({"web", game.string()}).status, 2);
}

}  // namespace
