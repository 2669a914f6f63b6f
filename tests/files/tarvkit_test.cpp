// tarvkit as a user meets it: help and version, archives named by any of
// their file names, usage errors that say what is missing, counts in
// English, pictures re-encoded from BMP as well as PNG, and web sites with
// their films made playable in browsers. Skipped when the tool has not been
// built.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/png.h"
#include "encoders/image_encoders.h"
#include "gfx/image_codec.h"
#include "movie/movie_maker.h"
#include "temp_folder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace fs = std::filesystem;
using namespace tarv;

namespace {

// Exit code and combined output of one run. status stays -1 when popen fails or the tool did not
// exit normally.
struct Output {
    int status = -1;
    std::string text;  // standard output and standard error together
};

// Runs tarvkit with `args` (each quoted for the shell).
Output tarvkit(const std::vector<std::string>& args) {
    // The tool path, like every argument after it, is wrapped in single quotes for the shell.
    std::string command = "'" + (fs::path(TARV_BINARY_DIR) / "tarvkit").string() + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    // Standard error is redirected into the same pipe, so messages and warnings land in text
    // alongside normal output.
    command += " 2>&1";
    Output out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    // Reads the pipe in 4096-byte chunks until fread returns 0 at end of output.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.text.append(buf, n);
    // pclose returns a wait status, which is decoded the same way as system's.
    const int status = pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

bool has(const Output& o, const std::string& fragment) {
    return o.text.find(fragment) != std::string::npos;
}

// The fixture skips every test when the tool binary is absent, and gives each test a fresh
// TempFolder.
class Tarvkit : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(fs::path(TARV_BINARY_DIR) / "tarvkit")) GTEST_SKIP() << "not built";
    }
    files_test::TempFolder dir;
};

TEST_F(Tarvkit, HelpAndVersion) {
    // All three spellings of help must print the general usage, recognised by one line it
    // contains.
    for (const char* h : {"help", "--help", "-h"}) {
        Output o = tarvkit({h});
        EXPECT_EQ(o.status, 0) << h;
        EXPECT_TRUE(has(o, "commands [-o OUT.md]")) << o.text;
    }
    Output o = tarvkit({"help", "list"});
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(has(o, "usage: tarvkit list BASE")) << o.text;
    // rfind at position 0 checks that the version text starts with "tarvkit ".
    EXPECT_EQ(tarvkit({"--version"}).text.rfind("tarvkit ", 0), 0u);
    o = tarvkit({});
    // Running with no arguments is a usage error, and usage errors exit with 2. Failures on the
    // input itself exit with 1 in the tests below.
    EXPECT_EQ(o.status, 2);
    EXPECT_TRUE(has(o, "missing the command")) << o.text;
    EXPECT_EQ(tarvkit({"help", "frobnicate"}).status, 2);
}

TEST_F(Tarvkit, ArchivesByAnyOfTheirNamesAndCountsInEnglish) {
    files_test::write_bytes(dir.path() / "src" / "only.txt", files_test::bytes_of("one entry"));
    const std::string base = (dir.path() / "pic").string();
    // The output name already ends in .at2. The check for .at2.at2 below shows the tool does not
    // add a second extension.
    Output o = tarvkit({"pack", (dir.path() / "src").string(), "-o", base + ".at2"});
    ASSERT_EQ(o.status, 0) << o.text;
    // A count of one must use the singular "entry".
    EXPECT_TRUE(has(o, "1 entry, ")) << o.text;  // not "1 entries"
    EXPECT_TRUE(fs::exists(base + ".at2"));
    EXPECT_FALSE(fs::exists(base + ".at2.at2"));

    // The same archive must be found by its bare base name or by the base with .at2, .NME or .det
    // appended.
    for (const std::string& name : {base, base + ".at2", base + ".NME", base + ".det"}) {
        o = tarvkit({"list", name});
        EXPECT_EQ(o.status, 0) << name << ": " << o.text;
        EXPECT_TRUE(has(o, "only.txt")) << o.text;
        // The newlines on both sides make sure the count stands on a line of its own.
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
    // Every case must exit with 2 and name exactly the piece that is missing.
    for (const auto& c : cases) {
        Output o = tarvkit(c.args);
        EXPECT_EQ(o.status, 2) << c.args[0] << ": " << o.text;
        EXPECT_TRUE(has(o, c.message)) << c.args[0] << ": " << o.text;
    }
    // The save tool keeps its one status for every refusal.
    Output o = tarvkit({"save", "decode", "x"});
    EXPECT_EQ(o.status, 1);
    // Even this usage error carries the save tool's prefix and the subcommand name.
    EXPECT_TRUE(has(o, "tarvkit save: decode: missing -o OUT")) << o.text;
}

TEST_F(Tarvkit, EncodeReadsBmpFdAndFeAsWellAsPng) {
    // A 3x2 picture with a translucent pixel, bottom row first.
    const std::vector<uint32_t> pixels = {0xFF102030, 0xFF405060, 0x80708090,
                                          0xFFA0B0C0, 0xFFD0E0F0, 0xFF010203};
    // The picture goes through FD, then BMP, then FE, and both ends are then decoded to PNG for
    // comparison.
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
    // Equal pixels from both ends show that neither re-encoding changed a pixel, the translucent
    // one included.
    EXPECT_EQ(a.pixels, b.pixels);
    // The translucent pixel was index 2 in the bottom-first input. The PNG stores the top row
    // first, so the bottom row takes indices 3 to 5 and the pixel lands at 5.
    EXPECT_EQ(a.pixels[5], 0x80708090u);  // the bottom row comes last in the PNG

    files_test::write_bytes(dir.path() / "junk.png", files_test::bytes_of("not a picture"));
    Output o = tarvkit({"img", "encode", (dir.path() / "junk.png").string(), "--format", "fd", "-o",
                        (dir.path() / "x.fd").string()});
    // A file in no known picture format is a failure on input, so the status is 1 rather than the
    // usage status 2.
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(has(o, "is not a PNG, BMP, FD or FE picture")) << o.text;
}

TEST_F(Tarvkit, WarnsAboutABmpInfoHeaderLargerThanTheEngineReads) {
    // A BMP as encode_bmp writes it decodes without any warning.
    std::vector<uint8_t> bmp = encode_bmp(2, 2, {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0});
    const std::string plain = (dir.path() / "plain.bmp").string();
    const std::string large = (dir.path() / "large.bmp").string();
    const std::string out = (dir.path() / "out.png").string();
    files_test::write_bytes(plain, bmp);
    Output o = tarvkit({"img", "decode", plain, "-o", out});
    EXPECT_EQ(o.status, 0);
    EXPECT_FALSE(has(o, "warning")) << o.text;
    // Byte 14 is where the info header's size field begins, right after the 14-byte file header.
    bmp[14] = 124;  // a version 5 header, as image editors write by default
    files_test::write_bytes(large, bmp);
    o = tarvkit({"img", "decode", large, "-o", out});
    EXPECT_EQ(o.status, 0);
    // Decoding still succeeds with status 0. The warning names the file and the header size, and
    // it mentions BMP3.
    EXPECT_TRUE(has(o, "warning: " + large + " has a 124-byte BMP info header")) << o.text;
    EXPECT_TRUE(has(o, "BMP3:")) << o.text;
}

// tarvkit web: a site from a game folder, with the lists the page fetches
// the files by; a second run replaces what the first wrote and keeps what
// was added by hand; folders it must not write into are refused.
TEST_F(Tarvkit, WebWritesASiteAndRewritesOnlyItsOwn) {
    using files_test::bytes_of;
    using files_test::write_bytes;
    // Each engine file holds just its own name, so its copy in the site can be recognised, as
    // start.js is below.
    const fs::path engine = dir.path() / "engine", game = dir.path() / "game";
    const fs::path site = dir.path() / "site";
    for (const char* f : {"tarv.js", "tarv.wasm", "index.html", "page.js", "start.js"}) {
        write_bytes(engine / f, bytes_of(f));
    }
    write_bytes(engine / "fonts" / "face.ttf", bytes_of("font"));
    write_bytes(game / "gamestr.txt", bytes_of("x\r\nmain\r\n"));
    write_bytes(game / "obj" / "main.o", bytes_of("code"));
    // A name with double quotes checks that files.json escapes them.
    write_bytes(game / "say \"hi\".ogg", bytes_of("ogg"));
    write_bytes(game / "\x89\xb9.wav", bytes_of("wav"));  // a Shift_JIS name on disk
    write_bytes(game / "song.mid", bytes_of("MThd"));
    write_bytes(game / ".git" / "HEAD", bytes_of("ref"));
    // The soundfont lies outside the game folder, and the site gets it under the fixed name
    // soundfont.sf2.
    write_bytes(dir.path() / "gm.sf2", bytes_of("sf2"));
    const std::vector<std::string> args = {"web", game.string(), "-o", site.string(), "--engine",
                                           engine.string(), "--soundfont",
                                           (dir.path() / "gm.sf2").string()};
    Output o = tarvkit(args);
    ASSERT_EQ(o.status, 0) << o.text;
    // The game files are listed in byte order with forward slashes for subfolders and escaped
    // quotes. The Shift_JIS name appears converted, and .git is left out.
    EXPECT_EQ(files_test::read_text(site / "game" / "files.json"),
              "{\"files\":[\"gamestr.txt\",\"obj/main.o\",\"say \\\"hi\\\".ogg\",\"song.mid\","
              "\"\xe9\x9f\xb3.wav\"]}\n");
    // The copy on disk uses the converted name listed in files.json, not the original Shift_JIS
    // bytes.
    EXPECT_TRUE(fs::exists(site / "game" / "\xe9\x9f\xb3.wav"));
    // The engine's fonts get a list of their own in the fonts folder.
    EXPECT_EQ(files_test::read_text(site / "fonts" / "fonts.json"), "{\"files\":[\"face.ttf\"]}\n");
    EXPECT_EQ(files_test::read_text(site / "soundfont.sf2"), "sf2");
    EXPECT_EQ(files_test::read_text(site / "start.js"), "start.js");
    // The hidden .git folder is not copied into the site.
    EXPECT_FALSE(fs::exists(site / "game" / ".git"));

    // For the second run, song.mid is removed from the game and robots.txt is added to the site by
    // hand. The rerun must drop its own stale copy and keep the unknown file.
    fs::remove(game / "song.mid");
    write_bytes(site / "robots.txt", bytes_of("mine"));
    o = tarvkit(args);
    ASSERT_EQ(o.status, 0) << o.text;
    EXPECT_FALSE(fs::exists(site / "game" / "song.mid"));
    EXPECT_EQ(files_test::read_text(site / "robots.txt"), "mine");

    // This non-empty folder was not written by the tool, so the first refusal must leave it as it
    // is, as checked after the loop.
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
    // Every refusal exits with 1 and says why it refused.
    for (const auto& r : refusals) {
        o = tarvkit(r.args);
        EXPECT_EQ(o.status, 1) << r.message << ": " << o.text;
        EXPECT_TRUE(has(o, r.message)) << o.text;
    }
    EXPECT_EQ(files_test::read_text(dir.path() / "mine" / "notes.txt"), "keep");  // untouched
    // Leaving out -o is a usage error, so the status is 2.
    EXPECT_EQ(tarvkit({"web", game.string()}).status, 2);
}

// A film as FFmpeg decodes it: its pictures' size and count, whether each
// shows the frame number it was made with at that frame's time, and its
// sound's codec.
struct DecodedFilm {
    // frames counts the decoded pictures, while width and height are taken from the last one
    // decoded.
    int frames = 0, width = 0, height = 0;
    // numbered starts true and stays true only while every picture matches its index, so a film
    // with no pictures leaves it true.
    bool numbered = true;
    AVCodecID sound = AV_CODEC_ID_NONE;
};

DecodedFilm decode_film(const fs::path& path) {
    DecodedFilm film;
    AVFormatContext* format = nullptr;
    // A file that cannot be opened returns the defaults, so frames is 0.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return film;
    avformat_find_stream_info(format, nullptr);
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0) film.sound = format->streams[audio]->codecpar->codec_id;
    // Index 0 keeps the stream lookup in range when there is no video. The reading loop and the
    // flush below both require video >= 0.
    const AVStream* stream = format->streams[std::max(video, 0)];
    // Seconds per tick times frames per second turns a timestamp into a frame index. For example,
    // a time base of 1/1000 at 25 fps gives 0.025, so pts 400 is frame 10.
    const double frames_per_tick = av_q2d(stream->time_base) * av_q2d(stream->avg_frame_rate);
    const AVCodecParameters* params = stream->codecpar;
    AVCodecContext* codec = avcodec_alloc_context3(avcodec_find_decoder(params->codec_id));
    avcodec_parameters_to_context(codec, params);
    avcodec_open2(codec, nullptr, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // take sends one packet, or nullptr to flush, and then drains every frame the decoder has
    // ready.
    auto take = [&](const AVPacket* p) {
        avcodec_send_packet(codec, p);
        while (avcodec_receive_frame(codec, frame) == 0) {
            film.width = frame->width;
            film.height = frame->height;
            // The middle pixel's colour (4:2:0, limited range) names the frame.
            const int x = frame->width / 2, y = frame->height / 2;
            // Limited-range YUV is turned into RGB here, with luma offset by 16 and chroma centred
            // on 128.
            const double l = 1.164 * (frame->data[0][y * frame->linesize[0] + x] - 16);
            const double u = frame->data[1][y / 2 * frame->linesize[1] + x / 2] - 128;
            const double v = frame->data[2][y / 2 * frame->linesize[2] + x / 2] - 128;
            // Each channel is rounded and clamped to 0..255 before it is packed.
            const auto c8 = [](double c) { return uint32_t(std::clamp(std::lround(c), 0L, 255L)); };
            const uint32_t rgb = c8(l + 1.596 * v) << 16 | c8(l - 0.813 * v - 0.391 * u) << 8 |
                                 c8(l + 2.018 * u);
            // A picture counts as numbered only when its colour names its position in decoding
            // order and its timestamp rounds to that same position.
            film.numbered = film.numbered && movie_test::frame_of_colour(rgb) == film.frames &&
                            std::llround(double(frame->pts) * frames_per_tick) == film.frames;
            ++film.frames;
        }
    };
    // Packets from other streams, such as sound, are dropped without decoding.
    while (video >= 0 && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == video) take(packet);
        av_packet_unref(packet);
    }
    // The null packet flushes the decoder, so pictures it held back are still counted.
    if (video >= 0) take(nullptr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return film;
}

// tarvkit web converts a film browsers do not play into WebM under its own
// name, with every frame in its place; copies a WebM film byte for byte, a
// damaged film with a warning, and every film as it is with --keep-films.
TEST_F(Tarvkit, WebConvertsFilmsBrowsersDoNotPlay) {
    const fs::path engine = dir.path() / "engine", game = dir.path() / "game";
    for (const char* f : {"tarv.js", "tarv.wasm", "index.html", "page.js"}) {
        files_test::write_bytes(engine / f, files_test::bytes_of(f));
    }
    files_test::write_bytes(game / "gamestr.txt", files_test::bytes_of("x\r\nmain\r\n"));
    // Silences FFmpeg's own log so the test output stays readable.
    av_log_set_level(AV_LOG_QUIET);
    movie_test::FilmSpec avi;  // MPEG-1 in AVI: its pictures have no times of their own
    avi.frames = 45;
    avi.width = 176;
    avi.height = 144;
    // The generated film has 45 pictures at 176x144, and the converted film is checked against
    // these numbers.
    ASSERT_TRUE(movie_test::make_film(game / "OP.AVI", avi));
    movie_test::FilmSpec webm;
    webm.container = "webm";
    webm.video_codec = "libvpx";
    webm.audio_codec = "libvorbis";
    webm.frames = 10;
    ASSERT_TRUE(movie_test::make_film(game / "ED.webm", webm));
    // A file that is no playable film. The tool must warn about it and still copy it unchanged.
    files_test::write_bytes(game / "BAD.MPG", files_test::bytes_of("\0\0\1\xba damaged"));

    const fs::path site = dir.path() / "site";
    Output o = tarvkit({"web", game.string(), "-o", site.string(), "--engine", engine.string()});
    ASSERT_EQ(o.status, 0) << o.text;
    // Conversion is announced with the file name and its video codec.
    EXPECT_TRUE(has(o, "converting OP.AVI (MPEG-1 video) to WebM")) << o.text;
    EXPECT_TRUE(has(o, "warning: " + (game / "BAD.MPG").string())) << o.text;
    EXPECT_TRUE(has(o, "1 film converted")) << o.text;
    // The converted film keeps the name OP.AVI, and its leading signature bytes show the contents
    // were rewritten, not copied.
    const std::string converted = files_test::read_text(site / "game" / "OP.AVI");
    EXPECT_EQ(converted.substr(0, 4), "\x1a\x45\xdf\xa3");
    // All 45 pictures must decode at the original size, in order and each at its own time, with
    // Vorbis sound.
    const DecodedFilm film = decode_film(site / "game" / "OP.AVI");
    EXPECT_EQ(film.frames, 45);
    EXPECT_EQ(film.width, 176);
    EXPECT_EQ(film.height, 144);
    EXPECT_TRUE(film.numbered);
    EXPECT_EQ(film.sound, AV_CODEC_ID_VORBIS);
    // A film browsers already play and a damaged one are both copied byte for byte.
    for (const char* same : {"ED.webm", "BAD.MPG"}) {
        EXPECT_EQ(files_test::read_text(site / "game" / same), files_test::read_text(game / same));
    }
    // files.json lists the converted film under its original name.
    EXPECT_EQ(files_test::read_text(site / "game" / "files.json"),
              "{\"files\":[\"BAD.MPG\",\"ED.webm\",\"OP.AVI\",\"gamestr.txt\"]}\n");

    // Rerunning into the same site with --keep-films puts the original OP.AVI bytes back in place
    // of the converted ones.
    o = tarvkit({"web", game.string(), "-o", site.string(), "--engine", engine.string(),
                 "--keep-films"});
    ASSERT_EQ(o.status, 0) << o.text;
    EXPECT_FALSE(has(o, "converting")) << o.text;
    EXPECT_EQ(files_test::read_text(site / "game" / "OP.AVI"),
              files_test::read_text(game / "OP.AVI"));
}

}  // namespace
