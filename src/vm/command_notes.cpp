/*
 * Joins the per-group command notes into one id-ordered list, built once on first use, finds a
 * note by id with a binary search, and checks a note against its command row. note_gaps compares
 * the argument names of the args line with the row's signature length and with the names described
 * line by line in arg_notes, checks the result fields against pushes_result and the code table's
 * cell counts, and returns one English line per mismatch. The binary search needs each group's
 * notes in rising id order and the groups in rising id ranges.
 */
#include "vm/command_notes.h"

#include <algorithm>
#include <array>

#include "vm/command_note_groups.h"

namespace tarv {
namespace {

const std::array<CommandGroupNote, 7>& groups() {
    static const std::array<CommandGroupNote, 7> all = {
        flow_command_group(),  string_command_group(), input_command_group(),
        frame_command_group(), sprite_command_group(), file_command_group(),
        sound_command_group(),
    };
    return all;
}

// Every group's notes in one run, ordered by id as the groups are.
const std::vector<CommandNote>& joined_notes() {
    // Built once and kept, so spans from command_notes stay valid; appending the groups in rising
    // id ranges keeps the run sorted for find_command_note.
    static const std::vector<CommandNote> all = [] {
        std::vector<CommandNote> notes;
        for (const CommandGroupNote& g : groups())
            notes.insert(notes.end(), g.notes.begin(), g.notes.end());
        return notes;
    }();
    return all;
}

// Empty text gives no parts; otherwise k separators give k + 1 parts with empty ones kept, so a
// trailing separator adds an empty last part.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    size_t pos = 0;
    for (;;) {
        const size_t at = text.find(separator, pos);
        parts.emplace_back(text.substr(pos, at == std::string_view::npos ? at : at - pos));
        if (at == std::string_view::npos) return parts;
        pos = at + separator.size();
    }
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out.empty() ? "none" : out;
}

// The names each line of arg_notes describes, in order; a line without
// "names: " is a gap.
std::vector<std::string> described_names(std::string_view arg_notes, std::vector<std::string>& gaps,
                                         const std::string& who) {
    // 'x, y: the position' describes x and y; a line with no ': ', or starting with it, names
    // nothing and is listed as a gap.
    std::vector<std::string> names;
    for (const std::string& line : split(arg_notes, "\n")) {
        const size_t colon = line.find(": ");
        if (colon == std::string::npos || colon == 0) {
            gaps.push_back(who + ": argument line without \"names: \": " + line);
            continue;
        }
        for (std::string& n : split(std::string_view(line).substr(0, colon), ", ")) {
            names.push_back(std::move(n));
        }
    }
    return names;
}

}  // namespace

std::span<const CommandNote> command_notes() {
    return joined_notes();
}

std::span<const CommandGroupNote> command_group_notes() {
    return groups();
}

const CommandNote* find_command_note(int32_t id) {
    const std::vector<CommandNote>& notes = joined_notes();
    const auto it = std::lower_bound(notes.begin(), notes.end(), id,
                                     [](const CommandNote& n, int32_t v) { return n.id < v; });
    return it != notes.end() && it->id == id ? &*it : nullptr;
}

// Brackets are dropped and a trailing '...' cut, so 'x, y[, z...]' gives x, y and z; empty pieces
// are skipped.
std::vector<std::string> note_argument_names(std::string_view args) {
    std::string plain;
    for (char c : args) {
        if (c != '[' && c != ']') plain += c;
    }
    std::vector<std::string> names;
    for (std::string& n : split(plain, ", ")) {
        if (n.size() >= 3 && n.compare(n.size() - 3, 3, "...") == 0) n.resize(n.size() - 3);
        if (!n.empty()) names.push_back(std::move(n));
    }
    return names;
}

std::vector<std::string> note_gaps(const CommandRow& row, const CommandNote* note) {
    std::vector<std::string> gaps;
    const std::string who = std::string(row.name) + " (" + std::to_string(row.id) + ")";
    if (!note) {
        gaps.push_back(who + ": no note");
        return gaps;
    }
    // The note's text fields are read by their first byte, so they must not be null; an empty one
    // counts as missing.
    if (!*note->meaning) gaps.push_back(who + ": no meaning");
    const std::vector<std::string> names = note_argument_names(note->args);
    // Rows that pop their own arguments have no signature to count against.
    if (!row.pops_own_args() && names.size() != std::char_traits<char>::length(row.signature)) {
        gaps.push_back(who + ": " + std::to_string(names.size()) + " argument names for " +
                       std::to_string(std::char_traits<char>::length(row.signature)) +
                       " arguments");
    }
    const std::vector<std::string> described = described_names(note->arg_notes, gaps, who);
    // Order counts: the same names in another order is still a gap.
    if (described != names) {
        gaps.push_back(who + ": the arguments are " + joined(names) + ", the notes describe " +
                       joined(described));
    }
    if (row.pushes_result) {
        if (!*note->result) gaps.push_back(who + ": no result in the table");
        if (!*note->result_notes) gaps.push_back(who + ": the result is not described");
    } else if (*note->result || *note->result_notes) {
        gaps.push_back(who + ": describes a result the command does not leave");
    }
    // The first row is the head; each row, the head included, needs at least two cells ('|' count
    // plus one) and as many as the head. Empty codes give no rows, so rows[0] is read only when it
    // exists.
    const std::vector<std::string> rows = split(note->codes, "\n");
    for (const std::string& r : rows) {
        const auto cells = std::count(r.begin(), r.end(), '|') + 1;
        if (cells < 2 || cells != std::count(rows[0].begin(), rows[0].end(), '|') + 1) {
            gaps.push_back(who + ": code table row without the head's cells: " + r);
        }
    }
    return gaps;
}

}  // namespace tarv
