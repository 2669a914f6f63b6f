// Assembler: encodings of every opcode, labels, string records and errors.
#include "asm/assembler.h"

#include <gtest/gtest.h>

#include <cstring>

#include "test_commands.h"
#include "vm/opcode_info.h"

namespace tarv {
namespace {

// A small name table for these tests: "goto" appears under both ids 0 and 1, 70000 needs a 32-bit
// command operand, -3 is negative, and 40 reuses the opcode mnemonic "add", which the cases below
// still assemble as the opcode 0x89.
CommandNames test_commands() {
    static const CommandNameRow kRows[] = {{0, "goto"},   {1, "goto"},      {18, "end"},
                                           {24, "title"}, {512, "bmpload"}, {70000, "far"},
                                           {-3, "neg3"},  {40, "add"}};
    return command_names_from(kRows);
}

// Narrows each int to a byte, so expected images can mix hex values and character literals.
std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    return std::vector<uint8_t>(list.begin(), list.end());
}

// Each assembler error becomes a non-fatal failure naming its line, and the image is still
// returned; a failed run yields an empty image, so the caller's comparison fails as well.
std::vector<uint8_t> assemble_ok(std::string_view src) {
    AsmResult r = assemble(src, test_commands());
    for (const AsmMessage& m : r.errors) ADD_FAILURE() << "line " << m.line << ": " << m.text;
    return r.image;
}

// Operands are little-endian, and the width suffix picks the opcode's high nibble (0x0_ for 32,
// 0x1_ for 16, 0x2_ for 8); for example, pushv.16 300 gives 0x17, 44, 1, since 300 is 0x012C.
TEST(Assembler, EncodesEveryOpcodeWithItsOperandWidth) {
    // Opcode bytes and operand layouts of the object format.
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"pushi.32 -2", bytes({0x00, 0xFE, 0xFF, 0xFF, 0xFF})},
        {"pushi.16 65535", bytes({0x10, 0xFF, 0xFF})},
        {"pushi.8 255", bytes({0x20, 0xFF})},
        {"pushi0\npushi4", bytes({0xD0, 0xD4})},
        {"pushr 1.5", bytes({0x01, 0x00, 0x00, 0xC0, 0x3F})},
        {"pushr bits(0x7FC00001)", bytes({0x01, 0x01, 0x00, 0xC0, 0x7F})},
        {"pushs.32 7\npushs.16 7\npushs.8 7", bytes({0x02, 7, 0, 0, 0, 0x12, 7, 0, 0x22, 7})},
        {"pushl.32 9\npushl.16 9\npushl.8 9", bytes({0x03, 9, 0, 0, 0, 0x13, 9, 0, 0x23, 9})},
        {"pushv.32 300\npushv.16 300\npushv.8 3", bytes({0x07, 44, 1, 0, 0, 0x17, 44, 1, 0x27, 3})},
        {"pushn", bytes({0x08})},
        {"cmd.32 24\ncmd.16 512\ncmd.8 title", bytes({0x05, 24, 0, 0, 0, 0x15, 0, 2, 0x25, 24})},
        {"call.32 0\ncall.16 0\ncall.8 0", bytes({0x06, 0, 0, 0, 0, 0x16, 0, 0, 0x26, 0})},
        {"sglobal\nsifgoto\nsgoto\nsreturn", bytes({0xC0, 0xC1, 0xC2, 0xC3})},
        {"eq\nne\nge\nle\nshl\nshr\nland\nlor",
         bytes({0x80, 0x81, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88})},
        {"add\nsub\nmul\ndiv\nmod\ngt\nlt\nand",
         bytes({0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90})},
        {"or\nxor\nnop93\nnop94\neos\nnop96", bytes({0x91, 0x92, 0x93, 0x94, 0x95, 0x96})},
        {"set\nneg\naddset\nsubset\ninc\ndec\nidiv",
         bytes({0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D})},
        {"==\n+=\n++\n\\\n=", bytes({0x80, 0x99, 0x9B, 0x9D, 0x97})},
    };
    for (const auto& [src, want] : cases) EXPECT_EQ(assemble_ok(src), want) << src;

    // Every row of the table assembles by its mnemonic into its own byte.
    for (const OpcodeInfo& op : opcode_table()) {
        // Rows with an operand get the value 1, which fits every width, so the image length checks
        // the row's operand size.
        const std::string src = std::string(op.mnemonic) + (op.size ? " 1" : "");
        const std::vector<uint8_t> image = assemble_ok(src);
        ASSERT_EQ(image.size(), 1u + op.size) << src;
        EXPECT_EQ(image[0], op.byte) << src;
    }
}

// Trace: pushi 3 is 0xD3 at 0, pushi 200 is 0x20 at 1, pushi 70000 is 0x00 70 11 01 00 at 3, pushi
// -1 at 8, pushl top is 0x23 0 at 13, call fwd at 15 and pushi fwd - top at 20 both take 32 bits,
// so fwd lands at 25, the value both carry.
TEST(Assembler, LabelsDifferencesAndOpenWidths) {
    // Backward labels and known values take the smallest form, forward
    // references 32 bits; a difference of labels is a plain number.
    EXPECT_EQ(
        assemble_ok("top: pushi 3\n pushi 200\n pushi 70000\n pushi -1\n pushl top\n"
                    " call fwd\n pushi fwd - top\nfwd: .equ k, 5\n pushv k"),
        bytes({0xD3, 0x20, 200, 0x00, 0x70, 0x11, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x23,
               0x00, 0x06, 25,  0,    0,    0,    0x00, 25,   0,    0,    0,    0x27, 5}));
    // a and b both mark offset 0; the data is 2 + 4 + 4 bytes, so end - a is 10.
    EXPECT_EQ(assemble_ok("a: b: .byte 1, -1\n.word b, 0xFFFF\n.dword end - a\nend:"),
              bytes({1, 0xFF, 0, 0, 0xFF, 0xFF, 10, 0, 0, 0}));
    // Commands: bare names with their arguments pushed first, numeric ids,
    // negative ids in 32 bits.
    EXPECT_EQ(assemble_ok("title \"x\"\nbmpload 1, 2.0\ncmd 600\nneg3\nfar"),
              bytes({0x02, 29,   0,    0,    0,    0x25, 24,   0xD1, 0x01, 0,    0,
                     0,    0x40, 0x15, 0,    2,    0x15, 0x58, 2,    0x05, 0xFD, 0xFF,
                     0xFF, 0xFF, 0x05, 0x70, 0x11, 1,    0,    1,    0,    'x'}));
    // pushn at 0 and pushv.8 2 at 1 are followed by pushl.32 at 3, since @here is forward; that
    // puts here at 8.
    EXPECT_EQ(assemble_ok("push none, $2, @here\nhere:"), bytes({0x08, 0x27, 2, 0x03, 8, 0, 0, 0}));
}

TEST(Assembler, StringRecordsAndEmbedCodes) {
    // The record bytes of each embed code.
    std::string err;
    // A short variable embed is byte 0x07 followed by the id as four digits, so {v12} is
    // zero-padded to "0012".
    EXPECT_EQ(encode_string_literal("A{v0005}B", err), std::string("A\x07"
                                                                   "0005B"));
    EXPECT_EQ(encode_string_literal("{v12}", err), std::string("\x07"
                                                               "0012"));
    // The long form is 0x08, -3 as a 32-bit field, then 0, then 1 for "full", then the four
    // digits: 17 bytes.
    EXPECT_EQ(encode_string_literal("{v0012,-3,full}", err),
              std::string("\x08\xFD\xFF\xFF\xFF\0\0\0\0\x01\0\0\0"
                          "0012",
                          17));
    // A bare {pop} is the single byte 0x09; with a width it becomes 0x0A plus three 32-bit fields,
    // the unset ones zero.
    EXPECT_EQ(encode_string_literal("{pop}{pop,4}", err),
              std::string("\x09\x0A\x04\0\0\0\0\0\0\0\0\0\0\0", 14));
    // The fields are written in the order 1, 0x10, 2: the third value given comes before the
    // second.
    EXPECT_EQ(encode_string_literal("{pop,1,2,0x10}", err),
              std::string("\x0A\x01\0\0\0\x10\0\0\0\x02\0\0\0", 13));
    // Escaped backslash, quote and brace give the plain character; a lone '}' stays as it is; \x07
    // gives one raw byte.
    EXPECT_EQ(encode_string_literal("\\\\\\\"\\{}\\x07", err), std::string("\\\"{}\x07"));
    // Source text is re-encoded to Shift_JIS: two bytes for the hiragana and the full-width digit,
    // one for the half-width katakana.
    EXPECT_EQ(encode_string_literal("あ１ｱ", err), std::string("\x82\xA0\x82\x50\xB1"));

    // Pooled literals are shared and placed at .strings; .str places one here.
    EXPECT_EQ(assemble_ok("pushs \"ab\"\npushs \"ab\"\n.strings\nmsg: .str \"c\"\npushs.8 msg"),
              bytes({0x02, 10, 0, 0, 0, 0x02, 10, 0, 0, 0, 2, 0, 'a', 'b', 1, 0, 'c', 0x22, 14}));
    // .text places the bare bytes, without the 16-bit length that a .str record carries.
    EXPECT_EQ(assemble_ok(".text \"ab\""), bytes({'a', 'b'}));
}

TEST(Assembler, ReportsErrorsWithLineNumbers) {
    const struct {
        const char* src;
        int line;
        const char* text;
    } cases[] = {
        {"eq\nfrobnicate 1", 2, "unknown instruction or command 'frobnicate'"},
        {"add 1", 1, "'add' takes no operand"},
        {"pushi.8", 1, "'pushi.8' takes exactly one operand"},
        {"\n\npushi.8 256", 3, "value 256 does not fit in the 8-bit operand of 'pushi.8' (0..255)"},
        {"pushi.16 -1", 1, "does not fit in the 16-bit operand"},
        {"call nowhere", 1, "undefined symbol 'nowhere'"},
        {"x: eq\nx: eq", 2, "'x' is already defined on line 1"},
        {".equ a, b\n.equ b, a\npushi a", 3, "defined through itself"},
        {"pushs \"abc", 1, "string without closing '\"'"},
        {"pushs \"{v12345}\"", 1, "bad embed '{v12345}'"},
        {"pushs \"{pop,x}\"", 1, "is not a width"},
        {"pushs \"{v1\"", 1, "without closing '}'"},
        {"pushs \"\\n\"", 1, "unknown escape '\\n'"},
        {"pushs \"a\tb\"", 1, "control character"},
        {"pushs \"\xF0\x9F\x98\x80\"", 1, "Shift_JIS cannot hold"},
        {"pushr 1.5x", 1, "'1.5x' is not a real number"},
        {".byte 256", 1, "value 256 does not fit in 8 bits"},
        {".strings\n.strings", 2, "already placed the strings on line 1"},
        {".foo", 1, "unknown directive '.foo'"},
        {"pushi 1 2", 1, "unexpected '2'"},
        {"? eq", 1, "unexpected '?'"},
    };
    // Only the first message is checked here; the failed run must also leave no image.
    for (const auto& c : cases) {
        AsmResult r = assemble(c.src, test_commands());
        ASSERT_FALSE(r.ok()) << c.src;
        EXPECT_TRUE(r.image.empty());
        EXPECT_EQ(r.errors[0].line, c.line) << c.src;
        EXPECT_NE(r.errors[0].text.find(c.text), std::string::npos)
            << c.src << " gave: " << r.errors[0].text;
    }
    // Every faulty line is reported, not only the first.
    EXPECT_EQ(assemble("foo\nbar\neq 1", test_commands()).errors.size(), 3u);
}

TEST(Assembler, ReportsTheFaultsOfEveryPhaseInOneRun) {
    // A line the parser rejects does not hide the faults found when labels
    // are resolved and operands written: all three lines are named.
    AsmResult r = assemble(
        "start:\n  frobnicate\n  pushi 1\n  call nowhere\n  eq\n  pushi.8 300\n  goto start\n",
        test_commands());
    ASSERT_EQ(r.errors.size(), 3u);
    EXPECT_EQ(r.errors[0].line, 2);
    EXPECT_EQ(r.errors[1].line, 4);
    EXPECT_NE(r.errors[1].text.find("undefined symbol 'nowhere'"), std::string::npos);
    EXPECT_EQ(r.errors[2].line, 6);
    EXPECT_TRUE(r.image.empty());
    // One line with two faults is named once.
    EXPECT_EQ(assemble("  .word nowhere, elsewhere\n", test_commands()).errors.size(), 1u);
}

// Line numbering emits pushi n and then cmd.8 22 before each line that produces code; id 22 is
// emitted even though the test table has no such command.
TEST(Assembler, LineNumbersBeforeEachLinesCode) {
    AsmOptions options;
    options.line_numbers = true;
    // The overload that takes options also takes the command names last.
    AsmResult r = assemble("top:\n  pushi 1\n\n  .byte 9\n  end ; done\n  goto top\n", options,
                           test_commands());
    ASSERT_TRUE(r.ok()) << r.errors[0].text;
    // Line 2: pushi 2, cmd.8 22, pushi 1; line 4's data is left alone;
    // line 5: pushi 5, cmd.8 22, cmd.8 18; line 6 jumps to offset 0, the
    // numbering of line 2, where the label points.
    EXPECT_EQ(r.image, bytes({0xD2, 0x25, 22, 0xD1, 9, 0x20, 5, 0x25, 22, 0x25, 18, 0x20, 6, 0x25,
                              22, 0xD0, 0x25, 0}));
}

}  // namespace
}  // namespace tarv
