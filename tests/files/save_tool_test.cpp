// The save tool end to end: encode and decode are each other's inverse and
// agree with the engine's own encoding, dump shows an array record slot by
// slot, and bad input gives one line on stderr and exit status 1. Skipped
// when the tool has not been built.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "files/array_record.h"
#include "files/save_buffer.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace tarv;

namespace {

// Exit code and both captured streams of one tool run. status stays -1 when the tool did not exit
// normally.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

ToolRun run_tool(const files_test::TempFolder& dir, const std::string& args) {
    const fs::path tool = fs::path(TARV_BINARY_DIR) / "tarvkit";
    const fs::path out = dir.path() / "stdout.txt";
    const fs::path err = dir.path() / "stderr.txt";
    // Every run goes through the save subcommand, and args must already be quoted by the caller.
    // Both streams go to files in the test folder, which each run overwrites.
    const std::string cmd = "'" + tool.string() + "' save " + args + " > '" + out.string() +
                            "' 2> '" + err.string() + "'";
    ToolRun r;
    const int raw = std::system(cmd.c_str());
    // system returns a wait status, so the tool's own exit code has to be unpacked from it. A run
    // ended by a signal reports -1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = files_test::read_text(out);
    r.err = files_test::read_text(err);
    return r;
}

std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

}  // namespace

TEST(SaveTool, EncodeDecodeAndDump) {
    if (!fs::exists(fs::path(TARV_BINARY_DIR) / "tarvkit")) GTEST_SKIP() << "tarvkit not built";
    files_test::TempFolder dir;

    ArrayRecord r;
    // The dimensions are dumped as given, negative dim1 included, on the header line of the
    // expected text.
    r.dim1 = -3;
    r.dim2 = 2;
    // Slot 3 keeps its default tag and is dumped as "empty".
    r.slots.resize(6);
    r.slots[0].tag = 1;
    // Tags 1, 2, 3 and 6 appear in the dump as int, real, string and label; the word -7 prints
    // back as signed.
    r.slots[0].word = uint32_t(-7);
    r.slots[1].tag = 2;
    r.slots[1].word = 0x3FA00000;  // 1.25
    r.slots[2].tag = 3;
    // The text keeps its closing zero. The dump counts that zero in size 3, notes "zero included",
    // and leaves it out of the quoted text.
    r.slots[2].text = sjis("夜") + std::string(1, '\0');
    r.slots[4].tag = 3;
    // The embedded double quote must be printed with a backslash in front of it.
    r.slots[4].text = "a\"b";
    r.slots[5].tag = 6;
    r.slots[5].word = 99;
    SaveBuffer b;
    write_array_record(b, r);
    // Only the first size bytes form the record; the buffer's capacity beyond them is left out of
    // the file.
    const std::vector<uint8_t> plain(b.data.begin(), b.data.begin() + b.size);
    const fs::path plain_file = dir.path() / "record.dat";
    files_test::write_bytes(plain_file, plain);

    const fs::path enc = dir.path() / "record.enc";
    ASSERT_EQ(run_tool(dir, "encode " + quoted(plain_file) + " -o " + quoted(enc)).status, 0);
    const std::string enc_text = files_test::read_text(enc);
    // The tool's output must equal encode_save byte for byte, not merely decode to the same data.
    EXPECT_EQ(std::vector<uint8_t>(enc_text.begin(), enc_text.end()), encode_save(plain));

    const fs::path back = dir.path() / "back.dat";
    ASSERT_EQ(run_tool(dir, "decode " + quoted(enc) + " -o " + quoted(back)).status, 0);
    EXPECT_EQ(files_test::read_text(back), std::string(plain.begin(), plain.end()));

    const std::string expected =
        "record 0 at byte 0: dim1 -3 dim2 2, 6 slots\n"
        "  [0] int -7\n"
        "  [1] real 1.25\n"
        "  [2] string \"夜\" (size 3, zero included)\n"
        "  [3] empty\n"
        "  [4] string \"a\\\"b\" (size 3)\n"
        "  [5] label 99\n";
    ToolRun plain_dump = run_tool(dir, "dump " + quoted(plain_file));
    EXPECT_EQ(plain_dump.status, 0) << plain_dump.err;
    EXPECT_EQ(plain_dump.out, expected);
    // Dumping with --encoded must give exactly the plain dump's text, so the file is decoded
    // before the record is parsed.
    ToolRun enc_dump = run_tool(dir, "dump --encoded " + quoted(enc));
    EXPECT_EQ(enc_dump.status, 0) << enc_dump.err;
    EXPECT_EQ(enc_dump.out, expected);
}

TEST(SaveTool, BadInputGivesOneLineAndStatus1) {
    if (!fs::exists(fs::path(TARV_BINARY_DIR) / "tarvkit")) GTEST_SKIP() << "tarvkit not built";
    files_test::TempFolder dir;
    const fs::path junk = dir.path() / "junk.dat";
    // These six bytes serve both as a too-short plain record and as a file that does not decode.
    // Every case below must fail on them.
    files_test::write_bytes(junk, {0x05, 0, 0, 0, 9, 9});
    const fs::path out = dir.path() / "out.dat";

    const std::string cases[] = {
        "decode " + quoted(junk) + " -o " + quoted(out),  // not an encoded file
        "decode " + quoted(dir.path() / "missing") + " -o " + quoted(out),
        "dump " + quoted(junk),  // record cut short
        "dump --encoded " + quoted(junk),
        "encode " + quoted(junk) + " -o " + quoted(dir.path() / "no" / "x"),
        "decode " + quoted(junk),  // no -o
    };
    for (const std::string& args : cases) {
        const ToolRun r = run_tool(dir, args);
        EXPECT_EQ(r.status, 1) << args;
        // Each failure writes exactly one newline-terminated line to stderr, and that line starts
        // with the tool's prefix.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
        EXPECT_EQ(r.err.rfind("tarvkit save: ", 0), 0u) << r.err;
    }
    // No failing decode may leave a partial output file behind.
    EXPECT_FALSE(fs::exists(out));
}
