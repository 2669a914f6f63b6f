#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "asm/assembler.h"
#include "lang/compiler.h"
#include "lang/decompiler.h"

namespace tarv::lang {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    // Opened in binary so the bytes reach the assembler or compiler untranslated.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The readable form (not checked by the decompiler itself) and the plain
// form both compile back into `image`.
void expect_round_trip(const std::vector<uint8_t>& image, const LineTable* names = nullptr,
                       bool want_readable = true, bool utf8 = false) {
    // The readable pass runs first, then the plain pass; each pass must recompile to exactly the
    // same bytes.
    for (bool plain : {false, true}) {
        DecompileOptions options;
        options.verify = false;
        options.plain = plain;
        options.names = names;
        options.utf8_strings = utf8;
        const DecompileResult d = decompile(image, options);
        CompileOptions compile_options;
        compile_options.utf8_strings = utf8;
        const CompileResult back = compile_text(d.source, "main.tsc", compile_options);
        ASSERT_TRUE(back.ok()) << format_errors(back) << d.source;
        ASSERT_EQ(back.image, image) << (plain ? "plain" : "readable") << " form:\n" << d.source;
        // Only the readable pass, and only when want_readable is set, must avoid asm escapes; the
        // plain form may use them freely.
        if (want_readable && !plain) {
            EXPECT_EQ(d.source.find("asm "), std::string::npos) << d.source;
        }
    }
}

// Every object the script tests, the tutorial and the demo are made of.
TEST(Decompiler, RoundTripsEveryShippedScript) {
    int count = 0;
    for (const char* dir : {"tests/scripts", "docs/tutorial", "games/demo", "docs/language"}) {
        const fs::path folder = fs::path(TARV_SOURCE_DIR) / dir;
        // Folders that do not exist are skipped; the count check below still catches a run that
        // found too little.
        if (!fs::exists(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const fs::path p = entry.path();
            std::vector<uint8_t> image;
            if (p.extension() == ".tasm") {
                const AsmResult r = assemble(read_file(p));
                ASSERT_TRUE(r.ok()) << p;
                image = r.image;
            } else if (p.extension() == ".tsc") {
                // The loader hands back the text of every path the compiler asks for.
                const CompileResult r = compile({p.string()}, [](const std::string& path) {
                    return std::optional<std::string>(read_file(path));
                });
                ASSERT_TRUE(r.ok()) << format_errors(r);
                image = r.image;
                SCOPED_TRACE(p.string() + " with its names");
                // Compiled scripts are checked twice: here with their line table supplying names,
                // and below without one.
                expect_round_trip(image, &r.lines, true);
            } else {
                continue;
            }
            SCOPED_TRACE(p.string());
            expect_round_trip(image, nullptr, false);
            ++count;
        }
    }
    // More than 20 images must have round-tripped, so a moved or emptied folder makes the test
    // fail.
    EXPECT_GT(count, 20);
}

// Random programs of every statement form come back in readable form.
class ProgramMaker {
  public:
    explicit ProgramMaker(uint32_t seed) : rng_(seed) {}

    std::string program() {
        std::string s = "var score = 12;\nvar grid = 20;\n";
        labels_ = 0;
        // Between 1 and 12 top-level statements, each built at depth 0.
        for (int i = 0, n = pick(12) + 1; i < n; ++i) s += statement(0);
        s += "end;\n";
        // Each call statement took a fresh label number, so every label from L0 to labels_-1 gets
        // a return target after end.
        for (int i = 0; i < labels_; ++i) s += "L" + std::to_string(i) + ": return;\n";
        return s;
    }

  private:
    // A value from 0 to n-1.
    int pick(int n) { return int(rng_() % uint32_t(n)); }

    // Indices are plain: the decompiler reads at most two array elements a
    // statement back as elements (more come back as push lists).
    std::string var() {
        const std::string index = pick(2) ? "score" : std::to_string(pick(20));
        // Cases 3 to 5 fall to default, so half of the picks are a plain variable from v0 to v299.
        switch (pick(6)) {
            case 0: return "grid[" + index + "]";
            case 1: return "grid[" + index + ", 2]";
            case 2: return "score";
            default: return "v" + std::to_string(pick(300));
        }
    }

    std::string expr(int depth) {
        static const char* ops[] = {"+", "-", "*", "/", "%", "\\", "==", "!=", "<", ">", "<=",
                                    ">=", "&&", "||", "&", "|", "^", "<<", ">>"};
        // Depth 0 always gives a leaf; otherwise a leaf comes one time in three.
        if (depth <= 0 || pick(3) == 0) {
            switch (pick(7)) {
                // A random 32-bit value shifted right by 0 to 31 bits gives integers of every
                // size, including negatives.
                case 0: return std::to_string(int(rng_()) >> pick(32));
                case 1: return std::to_string(pick(300)) + ".25";
                case 2: return "\"s" + std::to_string(pick(5)) + "{score}\"";
                case 3: return "none";
                default: return var();
            }
        }
        switch (pick(6)) {
            case 0: return "-(" + expr(depth - 1) + ")";
            case 1: return "rnd(" + expr(depth - 1) + ")";
            case 2: return "(" + expr(depth - 1) + ")";
            default:
                // pick(19) covers all 19 entries of ops.
                return expr(depth - 1) + " " + ops[pick(19)] + " " + expr(depth - 1);
        }
    }

    std::string block(int depth) {
        std::string s = "{\n";
        for (int i = 0, n = pick(4); i < n; ++i) s += statement(depth + 1);
        return s + "}\n";
    }

    std::string statement(int depth) {
        // Past depth 2 only kinds 0 to 5 remain, which open no blocks, so nesting stops there.
        const int kinds = depth > 2 ? 6 : 10;
        switch (pick(kinds)) {
            case 0: return var() + " = " + expr(3) + ";\n";
            case 1: return var() + (pick(2) ? " += " : " -= ") + expr(2) + ";\n";
            case 2: return var() + (pick(2) ? "++;\n" : "--;\n");
            case 3: return "spmove2(" + var() + ", " + var() + " * 2, " + std::to_string(pick(99)) + ");\n";
            case 4: return "title(\"t{pop}\");\n";
            // The post-increment gives this call the next label number.
            case 5: return "score = call L" + std::to_string(labels_++) + "(" + expr(1) + ");\n";
            case 6: return "if (" + expr(2) + ") " + block(depth);
            case 7: return "if (" + expr(2) + ") " + block(depth) + "else " + block(depth);
            case 8: return "while (" + expr(2) + ") " + block(depth);
            // The default branch covers kind 9.
            default: return "for (score = 0; score < " + expr(1) + "; score++) " + block(depth);
        }
    }

    std::mt19937 rng_;
    int labels_ = 0;
};

TEST(Decompiler, GeneratedProgramsComeBackReadable) {
    // Seeds 1 to 300 make every generated program repeatable.
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        const std::string source = ProgramMaker(seed).program();
        const CompileResult r = compile_text(source);
        ASSERT_TRUE(r.ok()) << format_errors(r) << source;
        SCOPED_TRACE(source);
        expect_round_trip(r.image, seed % 2 ? &r.lines : nullptr, true);
        // Stops at the first failed program rather than reporting up to 300 of them.
        if (HasFatalFailure()) return;
    }
}

// Any bytes at all: mostly opcodes, with operands that often point into
// the image, string records and stray bytes.
TEST(Decompiler, RandomBytesRoundTrip) {
    // A fixed seed makes every round reproducible.
    std::mt19937 rng(12345);
    static const uint8_t kBytes[] = {0x00, 0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x08, 0x10,
                                     0x12, 0x13, 0x15, 0x16, 0x17, 0x20, 0x22, 0x23, 0x25,
                                     0x26, 0x27, 0x80, 0x89, 0x8A, 0x95, 0x97, 0x98, 0x99,
                                     0x9B, 0xC0, 0xC1, 0xC2, 0xC3, 0xD0, 0xD2, 0x04, 0xFF};
    for (int round = 0; round < 3000; ++round) {
        // Images are 0 to 95 bytes long.
        std::vector<uint8_t> image(rng() % 96);
        for (uint8_t& b : image) {
            const uint32_t r = rng();
            // One byte in four is random, one in four lies between 0 and the image size so it can
            // serve as an offset, and the rest come from kBytes.
            b = r % 4 == 0 ? uint8_t(r >> 8) : r % 4 == 1 ? uint8_t(rng() % (image.size() + 1))
                                                          : kBytes[(r >> 8) % std::size(kBytes)];
        }
        // Now and then a string record of text, embeds and stray bytes
        // after the code, with a push of it.
        if (round % 3 == 0 && image.size() > 8) {
            static const char* kTexts[] = {"\x82\xA0" "a{", "\xC3\xA4\x07" "0012x", "\x09\xFF\x80"};
            // The three texts take turns on successive rounds divisible by three.
            const std::string t = kTexts[(round / 3) % 3];
            const auto at = uint32_t(image.size());
            // The record's offset follows byte 0, low byte first; for a 40-byte image the four
            // bytes are 40, 0, 0, 0.
            image[0] = 0x02;
            for (int i = 0; i < 4; ++i) image[size_t(1 + i)] = uint8_t(at >> (8 * i));
            // The record starts with its length byte and a zero byte, then the text itself.
            image.push_back(uint8_t(t.size()));
            image.push_back(0);
            image.insert(image.end(), t.begin(), t.end());
        }
        SCOPED_TRACE(round);
        expect_round_trip(image, nullptr, false, round % 2 == 1);  // odd rounds: a UTF-8 game
        if (HasFatalFailure()) return;
    }
}

TEST(Decompiler, NamesComeFromTheLineTable) {
    const CompileResult r = compile_text(
        "var score = 12;\nloop:\n  score += 1;\n  title(\"{score}\");\n  if (score < 9) goto loop;\n");
    ASSERT_TRUE(r.ok());
    DecompileOptions options;
    options.names = &r.lines;
    const std::string source = decompile(r.image, options).source;
    // The label keeps column zero while the statements after it are indented by four spaces, and
    // both names come from the line table.
    EXPECT_NE(source.find("var score = 12;\nloop:\n    score += 1;\n    title(\"{score}\");\n"
                          "    if (score < 9) goto loop;\n"),
              std::string::npos)
        << source;
}

}  // namespace
}  // namespace tarv::lang
