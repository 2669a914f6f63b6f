// Disassembler: its output assembles back into the identical bytes.
#include "asm/disassembler.h"

#include <gtest/gtest.h>

#include <random>

#include "test_commands.h"
#include "vm/opcode_info.h"

namespace tarv {
namespace {

CommandNames test_commands() {
    static const CommandNameRow kRows[] = {
        {0, "goto"}, {1, "goto"}, {24, "title"}, {40, "add"}, {512, "bmpload"}};
    return command_names_from(kRows);
}

void expect_round_trip(const std::vector<uint8_t>& image) {
    const std::string text = disassemble(image, test_commands());
    AsmResult r = assemble(text, test_commands());
    for (const AsmMessage& m : r.errors) ADD_FAILURE() << "line " << m.line << ": " << m.text;
    EXPECT_EQ(r.image, image) << text;
}

TEST(Disassembler, PrintsLabelsRecordsAndCommands) {
    const char* src =
        "top: pushs.8 msg\n"
        "    title\n"
        "    cmd.8 1\n"         // a second id of "goto": kept as a number
        "    cmd.8 add\n"       // a command named like a mnemonic
        "    cmd.32 bmpload\n"  // not the width a bare name stands for
        "    pushl.16 top\n"
        "    pushr 0.1\n"
        "    .byte 0x04, 0x82\n"  // bytes that are no opcode
        "msg: .str \"あ{v0012}{pop,-3,full}\\xFF\\\\\"\n";
    AsmResult r = assemble(src, test_commands());
    ASSERT_TRUE(r.ok());
    const std::string text = disassemble(r.image, test_commands(), {.comments = false});
    EXPECT_EQ(text,
              "L0000:\n"
              "    pushs.8 S0017\n"
              "    title\n"
              "    cmd.8 1\n"
              "    cmd.8 add\n"
              "    cmd.32 bmpload\n"
              "    pushl.16 L0000\n"
              "    pushr 0.1\n"
              "    .byte 0x04, 0x82\n"
              "S0017:\n"
              "    .str \"あ{v0012}{pop,-3,full}\\xFF\\\\\"\n");
    expect_round_trip(r.image);
}

TEST(Disassembler, RoundTripsEveryOpcodeAndEmbed) {
    std::string src = "start:\n";
    for (const OpcodeInfo& op : opcode_table()) {
        src += std::string(op.mnemonic) + (op.size == 0 ? "" : op.size == 1 ? " 5" : " 300") + "\n";
    }
    src += "pushs s\ns: .str \"{v0001,2}{v0002,3,7}{v0003,4,1,0xABC}{pop,0,0,1}あ\\{\\\"}\"\n";
    src += "pushs.8 t\nt: .str \"\\x07123\\x08\\x0A\\xFF\\x7F{pop}\"\npushl.8 end\nend:";
    AsmResult r = assemble(src, test_commands());
    for (const AsmMessage& m : r.errors) ADD_FAILURE() << "line " << m.line << ": " << m.text;
    expect_round_trip(r.image);
}

TEST(Disassembler, RoundTripsArbitraryBytes) {
    // Images of random bytes, biased towards opcodes and string pushes and with
    // planted string records: whatever the disassembler cannot read as code it
    // prints as data, so the bytes always come back unchanged.
    std::mt19937 rng(12345);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> image(rng() % 160);
        for (uint8_t& b : image) {
            const unsigned k = rng() % 4;
            b = static_cast<uint8_t>(k == 0   ? 0x80 + rng() % 0x80
                                     : k == 1 ? 0x02 + 0x10 * (rng() % 3)
                                              : rng());
        }
        if (image.size() > 24) {
            const size_t at = 4 + rng() % (image.size() - 20);
            image[0] = 0x22;
            image[1] = static_cast<uint8_t>(at);
            image[at] = static_cast<uint8_t>(rng() % 12);
            image[at + 1] = 0;
        }
        expect_round_trip(image);
        if (HasFailure()) break;
    }
}

TEST(Disassembler, FormatsStringsForTheAssembler) {
    EXPECT_EQ(format_string_literal("A\x07"
                                    "0005B"),
              "\"A{v0005}B\"");
    EXPECT_EQ(format_string_literal("\x07"
                                    "12"),
              "\"\\x0712\"");  // cut short: raw bytes
    EXPECT_EQ(format_string_literal("\x82\xA0{\"\\"), "\"あ\\{\\\"\\\\\"");
    EXPECT_EQ(format_string_literal(std::string("\x0A\xFF\xFF\xFF\xFF\0\0\0\0\0\0\0\0", 13)),
              "\"{pop,-1}\"");
}

}  // namespace
}  // namespace tarv
