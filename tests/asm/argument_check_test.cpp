// The assembler's check that a command written with its arguments is given
// as many as it takes, with the machine's own command rows.
#include <gtest/gtest.h>

#include "asm/assembler.h"

namespace tarv {
namespace {

std::vector<AsmMessage> errors_of(std::string_view src, bool lines = false) {
    AsmOptions options;
    options.line_numbers = lines;
    return assemble(src, options).errors;
}

TEST(ArgumentCheck, NamesTheCommandItsArgumentsAndTheCountGiven) {
    const struct {
        const char* src;
        int line;
        const char* text;
    } cases[] = {
        // Short on its own line, the assignment target below it not counted.
        {"  pushv 10\n  bmpload -1, 0, 0, \"bg\", 1, 1\n  set\n", 2,
         "'bmpload' takes 7 arguments (frame, x, y, name, "},
        {"  bmpload 3, \"bg\"\n", 1, "but is given 2"},
        // One too many, whatever came before.
        {"top:\n  print 0, 1, 2, 3, 4, 5, 6, 7, \"x\"\n", 2,
         "'print' takes 8 arguments (frame, x, y, pitch, size, colour, style, text) but is "
         "given 9"},
        {"  spget 1\n", 1, "'spget' takes no arguments but is given 1"},
        // In a loop whose label is reached with an empty stack only.
        {"  title \"x\"\nloop:\n  wait 16\n  print 0, 1, 2, 3\n  push @loop\n  goto\n", 4,
         "but is given 4"},
        // A jump's label pushed as a number.
        {"next:\n  goto next\n", 2, "write @next"},
    };
    for (const auto& c : cases) {
        for (bool lines : {false, true}) {
            const std::vector<AsmMessage> errors = errors_of(c.src, lines);
            ASSERT_EQ(errors.size(), 1u) << c.src;
            EXPECT_EQ(errors[0].line, c.line) << c.src;
            EXPECT_NE(errors[0].text.find(c.text), std::string::npos)
                << c.src << " gave: " << errors[0].text;
        }
    }
}

TEST(ArgumentCheck, SaysNothingWhereTheCountCannotBeKnown) {
    const char* sources[] = {
        // Arguments pushed on the lines before, and a result left for set.
        "  pushv 10\n  push -1\n  bmpload 0, 0, \"bg\", 1, 1, 0\n  set\n",
        "  push 1, 2, 3, 4, 5\n  print 6, 7, \"x\"\n",
        // A label between the pushes and the command, reached by a jump
        // with the missing values on the stack.
        "  push 1, 2, 3, 4, 5, 6\n  push @mid\n  goto\nmid:\n  print 7, \"x\"\n",
        // Reached two ways, one of them with enough values.
        "  push @a, 0\n  ifgoto\n  push 1, 2, 3, 4, 5, 6\na:\n  print 7, \"x\"\n",
        // A label that escapes into a variable, a call target, a result
        // that only some arguments leave, what a call leaves.
        "  pushv 5\n  push @l\n  set\n  push 1\n  push $5\n  goto\nl:\n  wait\n",
        "  push 1\n  call s\n  end\ns:\n  wait\n  return\n",
        "  lineno -1\n  title\n  call s\n  wait\n  end\ns:\n  push 16\n  return\n",
        // A variable read as an argument may take the indices of an element.
        "  title 2, $4\n  print 0, 1, 2, 3, 4, 5, 6, 2, $9\n",
        // Commands that pop their own arguments.
        "  exec \"worker\", 5, 6\n  pushv 1\n  argset\n",
    };
    for (const char* src : sources) {
        const std::vector<AsmMessage> errors = errors_of(src);
        EXPECT_TRUE(errors.empty()) << src << " gave: " << errors[0].text;
    }
}

}  // namespace
}  // namespace tarv
