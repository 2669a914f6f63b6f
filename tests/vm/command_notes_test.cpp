// The command notes that the reference is generated from must describe
// exactly the commands the machine knows, with one name per argument.
#include "vm/command_notes.h"

#include <gtest/gtest.h>

#include <string>

#include "vm/command_set.h"

namespace tarv {
namespace {

int count_names(const std::string& args) {
    if (args.empty()) return 0;
    int n = 1;
    for (size_t pos = args.find(", "); pos != std::string::npos; pos = args.find(", ", pos + 2))
        ++n;
    return n;
}

TEST(CommandNotes, EveryRowHasANoteNamingEachArgument) {
    for (const CommandRow& row : command_rows()) {
        const CommandNote* note = find_command_note(row.id);
        ASSERT_NE(note, nullptr) << row.name << " (" << row.id << ") has no note";
        EXPECT_STRNE(note->meaning, "") << row.name;
        if (row.pushes_result) {
            EXPECT_STRNE(note->result, "") << row.name;
        }
        if (row.pops_own_args()) continue;
        const int kinds = int(std::char_traits<char>::length(row.signature));
        EXPECT_EQ(count_names(note->args), kinds) << row.name << ": '" << note->args << "'";
    }
}

TEST(CommandNotes, NoNoteForAnUnknownCommand) {
    for (const CommandNote& note : command_notes()) {
        EXPECT_NE(find_command_row(note.id), nullptr) << "note for unknown id " << note.id;
    }
    EXPECT_EQ(find_command_note(4), nullptr);
    EXPECT_EQ(find_command_note(99999), nullptr);
}

}  // namespace
}  // namespace tarv
