/*
 * Tests for the script compiler, covering each error kind with the place it names, several errors
 * reported in one run, includes resolved beside the including file with a depth limit, the exact
 * bytes of the code image, a line table that survives its text form, and UTF-8 strings.
 * compile_text compiles a single source, while compile takes a list of paths and a loader
 * callback. Every result is read through ok(), errors, files, image and lines.
 */
#include <gtest/gtest.h>

#include <map>

#include "lang/compiler.h"
#include "vm/line_table.h"

namespace tarv::lang {
namespace {

// Each int is cut to its low 8 bits, so expected images can be written as plain literals.
std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(uint8_t(b));
    return out;
}

// Each kind of error, with the place it names and a part of its text.
TEST(Compiler, ErrorsNameLineAndColumn) {
    // Line and column count from 1; for example 'foo' in "v1 = foo;" starts at column 6.
    struct Case {
        const char* source;
        int line, column;
        const char* text;
    };
    const Case cases[] = {
        {"v1 = foo;", 1, 6, "unknown name 'foo'"},
        {"v1 = bmpload(-1, 0, 0, \"bg\", 0, 0);", 1, 6,
         "'bmpload' takes 7 arguments (frame, x, y, name, key a, key b, mode) but is given 6"},
        {"\nfload(1, 2);", 2, 10, "argument 2 of 'fload' must be a variable"},
        {"v1 = wait(3);", 1, 6, "'wait' gives no value"},
        {"title(\"a\u00e4\");", 1, 9, "the character '\u00e4' has no Shift_JIS form"},
        {"goto nowhere;", 1, 1, "unknown label 'nowhere'"},
        {"a:\n  a:", 2, 3, "label 'a' is defined twice"},
        {"break;", 1, 1, "'break' outside a loop"},
        {"v1 = 2", 1, 7, "expected ';'"},
        {"v1 + 2;", 1, 4, "this value is not used"},
        {"asm frob;", 1, 5, "unknown instruction 'frob'"},
        {"asm pushi.8 300;", 1, 13, "does not fit in 8 bits"},
        {"title(\"open);", 1, 7, "string without its closing quote"},
        {"var bmpload = 3;", 1, 5, "'bmpload' is the name of a command"},
        {"while (1) { title(\"x\");", 1, 24, "has no closing '}'"},
    };
    // Only the first error of each source is checked, and SCOPED_TRACE puts the source into any
    // failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const CompileResult r = compile_text(c.source);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.errors[0].pos.line, c.line);
        EXPECT_EQ(r.errors[0].pos.column, c.column);
        EXPECT_NE(r.errors[0].text.find(c.text), std::string::npos) << r.errors[0].text;
    }
}

TEST(Compiler, AllErrorsInOneRunWithTheLineShown) {
    const CompileResult r = compile_text("v1 = ;\ntitle(1, 2);\n\tbreak;\n", "m.tsc");
    ASSERT_EQ(r.errors.size(), 3u);
    // The formatted error gives file:line:column, then the source line indented by four spaces,
    // then a caret 4 + 5 spaces in, under column 6.
    const std::string first = "m.tsc:1:6: error: expected a value, found ';'\n    v1 = ;\n         ^\n";
    EXPECT_EQ(format_errors(r).substr(0, first.size()), first);
    EXPECT_EQ(r.errors[1].pos.line, 2);
}

TEST(Compiler, IncludesResolveBesideTheIncludingFile) {
    const std::map<std::string, std::string> files = {
        {"game/main.tsc", "#include \"lib/util.tsh\"\ncall twice(3);\nend;\n"},
        {"game/lib/util.tsh", "#include \"consts.tsh\"\ntwice: v1 = TWO; return;\n"},
        {"game/lib/consts.tsh", "const TWO = 2;\nv2 = ;\n"},
        {"loop.tsc", "#include \"loop.tsc\"\n"},
    };
    // A path the map does not hold gives nullopt, as a missing file would.
    auto load = [&](const std::string& p) -> std::optional<std::string> {
        auto it = files.find(p);
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
    CompileResult r = compile({"game/main.tsc"}, load);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.files[size_t(r.errors[0].pos.file)], "game/lib/consts.tsh");
    EXPECT_EQ(r.errors[0].pos.line, 2);
    // A file that includes itself ends in a nesting error instead of recursing without end.
    r = compile({"loop.tsc"}, load);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.errors[0].text.find("nested too deeply"), std::string::npos);
}

// The layout the decompiler relies on: smallest operands where known,
// 32-bit forward labels, the string pool after the code.
TEST(Compiler, LaysOutCodeAsDocumented) {
    CompileResult r = compile_text("v1 = 300;\nv2[3] = -1;\n");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.image, bytes({0x27, 1, 0x10, 0x2C, 0x01, 0x97, 0xD3, 0x27, 2, 0x00, 0xFF, 0xFF,
                              0xFF, 0xFF, 0x97}));
    r = compile_text("top: while (v1) { title(\"a\"); }\n");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.image, bytes({0x03, 18, 0, 0, 0, 0x27, 1, 0xC1,  // unless (v1) goto done
                              0x02, 18, 0, 0, 0, 0x25, 24,        // title("a")
                              0x23, 0, 0xC2,                      // goto top
                              1, 0, 'a'}));                       // the pool
    // Only the written label 'top' is recorded, not the loop's own jump target.
    EXPECT_EQ(r.lines.labels.size(), 1u);
}

TEST(Compiler, LineTableMapsCodeToLines) {
    const CompileResult r = compile_text("var score = 7;\nscore = 1;\n\nif (score) {\n  end;\n}\n");
    ASSERT_TRUE(r.ok());
    const std::optional<LineTable> table = parse_line_table(format_line_table(r.lines));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->vars.size(), 1u);
    EXPECT_EQ(table->vars[0].name, "score");
    EXPECT_EQ(table->place(*table->row_at(0)), "main.tsc:2");
    EXPECT_EQ(table->place(*table->row_at(4)), "main.tsc:4");
    EXPECT_EQ(table->place(*table->row_at(uint32_t(r.image.size() - 1))), "main.tsc:5");
    // A table whose offsets run backwards, 10 and then 4, is rejected.
    EXPECT_FALSE(parse_line_table("tarv-lines 1\nat 10 0 1\nat 4 0 2\n"));
}

TEST(Compiler, Utf8GameKeepsUtf8Bytes) {
    CompileOptions utf8;
    utf8.utf8_strings = true;
    const CompileResult r = compile_text("title(\"\u00e4\");", "m.tsc", utf8);
    ASSERT_TRUE(r.ok());
    // Here the pool entry is a 16-bit length, 2, followed by the raw UTF-8 bytes, in the same form
    // as 1, 0, 'a' in the layout test.
    EXPECT_EQ(std::vector<uint8_t>(r.image.end() - 4, r.image.end()), bytes({2, 0, 0xC3, 0xA4}));
}

}  // namespace
}  // namespace tarv::lang
