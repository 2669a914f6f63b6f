// What a run reports on standard error and in the trace when something goes
// wrong: each diagnostic with the script, the offset `tarvkit dis` prints,
// the command and the line; and the exit status of each kind of failure.
#include "runtime/diagnostics.h"

#include <gtest/gtest.h>

#include <string>

#include "common/sjis.h"
#include "runtime/headless_game.h"
#include "asm/disassembler.h"
#include "vm/opcode_info.h"

namespace tarv {
namespace {

class Diagnostics : public HeadlessGame {
  protected:
    // Assembles the main script and remembers its disassembly.
    void main_script(const std::string& source) {
        script("Lumora", source);
        AsmResult r = assemble(source);
        listing = disassemble(r.image);
    }
    // The offset the disassembly shows for the first line holding `what`.
    std::string offset_of(const std::string& what) const {
        const size_t at = listing.find("\n    " + what + " ");
        if (at == std::string::npos) return "?";
        const size_t semicolon = listing.find("; ", at);
        if (semicolon == std::string::npos) return "?";
        return listing.substr(semicolon + 2, 4);
    }
    // The trace's warn events, one a line.
    std::vector<std::string> warnings() const {
        std::vector<std::string> out;
        size_t pos = 0;
        while ((pos = trace.find("{\"ev\":\"warn\"", pos)) != std::string::npos) {
            out.push_back(trace.substr(pos, trace.find('\n', pos) - pos));
            ++pos;
        }
        return out;
    }
    size_t count(const std::string& fragment) const {
        size_t n = 0;
        for (size_t pos = trace.find(fragment); pos != std::string::npos;
             pos = trace.find(fragment, pos + 1))
            ++n;
        return n;
    }

    std::string listing;
};

TEST_F(Diagnostics, FatalErrorNamesScriptOffsetCommandAndLine) {
    // bmpload with nothing pushed: every one of its seven arguments is
    // missing, yet the player sees one box.
    main_script("  pushi 7\n  cmd lineno\n  cmd bmpload\n  end\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--frames", "5"}), 3);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("tarv: fatal script error in script 'Lumora' at offset " +
                       offset_of("bmpload") + " (bmpload), line 7: \"パラメータがたりません\""),
              std::string::npos)
        << err;
    EXPECT_EQ(count("\"title\":\"ゲームシステムの致命的なエラー\""), 1u);
    const auto w = warnings();
    ASSERT_EQ(w.size(), 1u) << trace;
    EXPECT_NE(w[0].find("\"script\":\"Lumora\",\"offset\":\"" + offset_of("bmpload") +
                        "\",\"command\":\"bmpload\",\"line\":7,\"kind\":\"fatal\""),
              std::string::npos)
        << w[0];
    EXPECT_EQ(last_line().rfind("{\"ev\":\"exit\",\"code\":3,", 0), 0u);
}

TEST_F(Diagnostics, NoLineUntilTheScriptSetsOneAndOperatorsAreNamedByPlace) {
    // Division by zero is found by an operator, not a command.
    main_script("  push 1, 0\n  mod\n  end\n");
    EXPECT_EQ(run({"--frames", "5"}), 3);
    const auto w = warnings();
    ASSERT_EQ(w.size(), 1u) << trace;
    EXPECT_EQ(w[0].find("\"line\""), std::string::npos) << w[0];
    EXPECT_EQ(w[0].find("\"command\""), std::string::npos) << w[0];
    EXPECT_NE(w[0].find("near offset"), std::string::npos) << w[0];
    EXPECT_NE(w[0].find("\"place\":\"０除算エラー(%)\""), std::string::npos) << w[0];
}

TEST_F(Diagnostics, NumberedSourceLinesNameTheFaultyLine) {
    AsmOptions options;
    options.line_numbers = true;
    AsmResult r = assemble("; a comment\n  title \"start\"\n\n  cmd goto\n  end\n", options);
    ASSERT_TRUE(r.ok());
    std::ofstream(root / "game" / "obj" / "Lumora.o", std::ios::binary)
        .write(reinterpret_cast<const char*>(r.image.data()), std::streamsize(r.image.size()));
    EXPECT_EQ(run({"--frames", "5"}), 3);
    EXPECT_TRUE(traced("\"command\":\"goto\",\"line\":4,")) << trace;
}

TEST_F(Diagnostics, UnreadableDataFilesAndUnknownCommands) {
    // Both go on: a missing file is the script's to handle, and an unknown
    // id is skipped.
    main_script(
        "  pushv 10\n  bmpload -1, 0, 0, \"nothere\", 0, 0, 0\n  set\n"
        "  pushv 11\n  fdata \"gone.dat\"\n  set\n  cmd 600\n"
        "  pushv 12\n  frame 8, 8, 32, 0\n  set\n"
        "  bmpload $12, 0, 0, \"missing\", 0, 0, 0\n"
        "  title \"after\"\n  end\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--frames", "5"}), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("tarv: bmpload: cannot read the data file \"nothere.bmp\" in script "
                       "'Lumora' at offset " +
                       offset_of("bmpload")),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("tarv: fdata: cannot read the data file \"gone.dat\""), std::string::npos)
        << err;
    EXPECT_NE(err.find("tarv: unknown command id 600 in script 'Lumora'"), std::string::npos)
        << err;
    // Into a frame that exists, too.
    EXPECT_NE(err.find("tarv: bmpload: cannot read the data file \"missing.bmp\""),
              std::string::npos)
        << err;
    EXPECT_TRUE(traced("\"file\":\"gone.dat\""));
    EXPECT_TRUE(traced("\"id\":600"));
    EXPECT_TRUE(traced("{\"ev\":\"title\",\"text\":\"after\"}"));
}

TEST_F(Diagnostics, FilesThatCannotBeUsedAreToldOnceEachWhereTheScriptAsked) {
    // The game goes on as it always did (nothing plays, nothing is saved,
    // the background load leaves its frame alone); only standard error and
    // the trace hear of each.
    const fs::path game = root / "game";
    std::ofstream(game / "bad.ogg") << std::string(300, '3');
    // A format record and no sample data.
    std::ofstream(game / "nodata.wav")
        << std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0", 20) << std::string(16, '\1');
    std::ofstream(game / "junk.bmp") << std::string(100, 'j');
    main_script(
        "  midplay \"bgmx\", 0\n"
        "  movieplay \"op.avi\", -1, 0, 0, 0, 0\n"
        "  pushv 10\n  sndopen \"bad.ogg\", 1\n  set\n"
        "  pushv 11\n  sndopen \"nodata.wav\", 1\n  set\n"
        "  pushv 12\n  fopen \"..\\\\escape.sav\", 5\n  set\n"
        "  pushv 13\n  frame 8, 8, 32, 0\n  set\n"
        "  bmpload2 $13, 0, 0, \"later\", 0, 0, 0\n"
        "  bmpload $13, 0, 0, \"junk\", 0, 0, 0\n"
        "  title \"after\"\n  end\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--frames", "5"}), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string in = " in script 'Lumora' at offset ";
    const std::string lines[] = {
        "tarv: midplay: cannot find the MIDI file \"bgmx.mid\" (nothing plays)" + in +
            offset_of("midplay") + " (midplay)\n",
        "tarv: movieplay: cannot find the movie file \"op.avi\" (nothing plays)" + in +
            offset_of("movieplay") + " (movieplay)\n",
        "tarv: box \"soundエラー\" (Ogg data that cannot be decoded)" + in + offset_of("sndopen") +
            " (sndopen): \"Oggデータに異常がありました\\n(bad.ogg:エラーコード-",
        "tarv: sndopen: cannot decode the WAVE file \"nodata.wav\" (no \"data\" chunk; it plays "
        "nothing)",
        "tarv: fopen: refused the file name \"..\\\\escape.sav\" (it leads out of its folder; "
        "nothing is written)",
        "tarv: bmpload2: cannot read the data file \"later.bmp\"" + in + offset_of("bmpload2") +
            " (bmpload2)\n",
        "tarv: bmpload: cannot decode the picture \"junk.bmp\" (not a BMP, FD or FE picture; "
        "nothing is drawn)",
    };
    for (const std::string& line : lines) {
        const size_t at = err.find(line);
        EXPECT_NE(at, std::string::npos) << line << "\n" << err;
        EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "twice: " << line;
    }
    EXPECT_EQ(warnings().size(), std::size(lines)) << trace;
    EXPECT_TRUE(traced("\"file\":\"bgmx.mid\",\"detail\":\"nothing plays\""));
    EXPECT_TRUE(traced("{\"ev\":\"title\",\"text\":\"after\"}"));
    EXPECT_FALSE(fs::exists(root / "escape.sav"));
}

TEST_F(Diagnostics, MissingMainScriptIsAnEarlyStop) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({}), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("tarv: cannot read the main script \"obj\\\\Lumora.o\""), std::string::npos)
        << err;
    EXPECT_NE(err.find("起動時に必要なファイルが読めません"), std::string::npos) << err;
    EXPECT_TRUE(traced("{\"ev\":\"warn\",\"text\":\"cannot read the main script"));
}

TEST_F(Diagnostics, VerboseEchoesTheErrorLog) {
    main_script("  end\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--verbose", "--frames", "3"}), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("tarv: log: [情報] ゲームを開始します"), std::string::npos) << err;

    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--frames", "3"}), 0);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("tarv: log:"), std::string::npos) << err;
}

TEST_F(Diagnostics, UnwritableOutputsAreABadCommandLine) {
    main_script("  end\n");
    // A folder that cannot be made: its parent is a file.
    std::ofstream(root / "plain_file") << "x";
    EXPECT_EQ(run({"--screenshot", (root / "plain_file" / "a.png").string()}), 2);
    EXPECT_EQ(run({"--audio-out", (root / "no" / "a.wav").string()}), 2);
    fs::create_directories(root / "a_folder.png");
    EXPECT_EQ(run({"--screenshot", (root / "a_folder.png").string()}), 2);
    // A missing folder is made, as the shot folder is.
    EXPECT_EQ(run({"--screenshot", (root / "new" / "ok.png").string(), "--frames", "1"}), 0);
    EXPECT_TRUE(fs::is_directory(root / "new"));
}

TEST(CommandOffset, FindsEachFormOfTheInstruction) {
    // cmd.8 title (24), cmd.16 600, cmd.32 70000, the one-byte goto.
    const uint8_t code[] = {0x25, 24, 0x15, 0x58, 0x02, 0x05, 0x70, 0x11, 0x01, 0x00, 0xC2};
    CodeImage image;
    image.data = code;
    image.size = int32_t(sizeof code);
    EXPECT_EQ(command_offset(image, 2, 24), 0);
    EXPECT_EQ(command_offset(image, 5, 600), 2);
    EXPECT_EQ(command_offset(image, 10, 70000), 5);
    EXPECT_EQ(command_offset(image, 11, 1), 10);
    // Bytes that do not name the id are no command instruction.
    EXPECT_EQ(command_offset(image, 5, 601), -1);
    EXPECT_EQ(command_offset(image, 0, 24), -1);
    EXPECT_EQ(command_offset(image, 99, 24), -1);
    EXPECT_EQ(hex_offset(0x1A), "001A");
}

}  // namespace
}  // namespace tarv
