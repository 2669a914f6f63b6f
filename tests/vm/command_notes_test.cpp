// The command notes that the reference is generated from must describe
// exactly the commands the machine knows, with one name per argument, a
// meaning for every argument and every result.
#include "vm/command_notes.h"

#include <gtest/gtest.h>

#include <string>

#include "vm/command_set.h"

namespace tarv {
namespace {

// Counts the names in an argument list by its ", " separators: an empty list has no names, and "x,
// y" has one separator and so two names.
int count_names(const std::string& args) {
    if (args.empty()) return 0;
    int n = 1;
    // Each search resumes two bytes past the last match, so a separator is never counted twice;
    // "a, b, c" finds two separators and gives 3.
    for (size_t pos = args.find(", "); pos != std::string::npos; pos = args.find(", ", pos + 2))
        ++n;
    return n;
}

TEST(CommandNotes, EveryRowHasANoteNamingEachArgument) {
    for (const CommandRow& row : command_rows()) {
        const CommandNote* note = find_command_note(row.id);
        // This is an ASSERT and not an EXPECT because the lines below dereference the note.
        ASSERT_NE(note, nullptr) << row.name << " (" << row.id << ") has no note";
        EXPECT_STRNE(note->meaning, "") << row.name;
        if (row.pushes_result) {
            EXPECT_STRNE(note->result, "") << row.name;
        }
        // note_gaps returns one message per thing the note lacks; each message becomes its own
        // failure and the loop goes on to the next row.
        for (const std::string& gap : note_gaps(row, note)) ADD_FAILURE() << gap;
        // Rows for which pops_own_args() holds are not checked against a signature.
        if (row.pops_own_args()) continue;
        // Each character of the signature is one argument kind, so "ii" requires exactly two
        // names.
        const int kinds = int(std::char_traits<char>::length(row.signature));
        EXPECT_EQ(count_names(note->args), kinds) << row.name << ": '" << note->args << "'";
    }
}

TEST(CommandNotes, NoNoteForAnUnknownCommand) {
    for (const CommandNote& note : command_notes()) {
        EXPECT_NE(find_command_row(note.id), nullptr) << "note for unknown id " << note.id;
    }
    // Ids 4 and 99999 must both come back without a note.
    EXPECT_EQ(find_command_note(4), nullptr);
    EXPECT_EQ(find_command_note(99999), nullptr);
}

TEST(CommandNotes, GapsNameWhatAnEntryLacks) {
    const CommandRow pops{900, "probe", "ii", true};
    const CommandRow quiet{901, "quiet", "", false};
    const CommandRow own{902, "own", nullptr, true};

    // The seventh field is a table whose header "k|v" has two cells and whose one row "0|a"
    // matches it, so this note has no gaps.
    const CommandNote complete{900,          "x, y",     "n", "m", "x, y: a point",
                               "integer: n", "k|v\n0|a", ""};
    EXPECT_TRUE(note_gaps(pops, &complete).empty());

    const CommandNote missing_y{900, "x, y", "n", "m", "x: across", "integer: n"};
    ASSERT_EQ(note_gaps(pops, &missing_y).size(), 1u);
    // The gap message quotes the full argument list, so a maintainer can see which list lacks a
    // description.
    EXPECT_NE(note_gaps(pops, &missing_y)[0].find("x, y"), std::string::npos);

    const CommandNote no_result_notes{900, "x, y", "n", "m", "x, y: a point"};
    // The row pushes a result but the note has no result text, which is one gap; the next case is
    // the reverse, a result described for a row that pushes none.
    EXPECT_EQ(note_gaps(pops, &no_result_notes).size(), 1u);
    const CommandNote result_for_nothing{901, "", "", "m", "", "integer: 0"};
    EXPECT_EQ(note_gaps(quiet, &result_for_nothing).size(), 1u);
    const CommandNote short_row{900,          "x, y",          "n", "m", "x, y: a point",
                                "integer: n", "k|v\n0|a|extra"};
    // The table row "0|a|extra" has three cells against a two-cell header, which gives one gap.
    EXPECT_EQ(note_gaps(pops, &short_row).size(), 1u);
    EXPECT_EQ(note_gaps(pops, nullptr).size(), 1u);

    // Optional arguments and a trailing "..." are described by their bare names.
    const CommandNote optional{
        902,         "[mode,] k, rest...", "n", "m", "mode: a mode\nk: a query\nrest: the rest",
        "integer: n"};
    // "[mode,]" and "rest..." must be matched by the bare names mode and rest in the descriptions.
    EXPECT_TRUE(note_gaps(own, &optional).empty());
}

}  // namespace
}  // namespace tarv
