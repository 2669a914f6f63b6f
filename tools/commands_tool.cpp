// tarvkit commands: writes the script command reference (Markdown) from the
// command rows and their notes, or checks that a file still matches them.
// Either way it first checks that the notes describe every argument and
// every result, so the reference cannot fall behind the commands.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "tool_commands.h"
#include "vm/command_notes.h"
#include "vm/command_set.h"

namespace tarvkit {
namespace {

const char kUsage[] =
    "usage: tarvkit commands [-o OUT.md] [--check FILE.md]\n"
    "\n"
    "Writes the script command reference as Markdown (to OUT.md, or standard\n"
    "output). With --check, compares FILE.md with the reference instead and\n"
    "exits with 1 when they differ. Both exit with 1 when a command's notes\n"
    "leave an argument or its result undescribed.\n";

const char* kind_name(char kind) {
    switch (kind) {
        case 'i':
            return "integer";
        case 'r':
            return "real";
        case 'v':
            return "value";
        case 's':
            return "string";
        case 'b':
            return "array";
        case 'l':
            return "variable";
    }
    return "?";
}

// "frame: integer, x: integer"; the note's names paired with the row's kinds.
std::string argument_list(const tarv::CommandRow& row, const tarv::CommandNote* note) {
    const std::string names = note ? note->args : "";
    if (row.pops_own_args()) {
        return names.empty() ? "(read by the command itself)"
                             : names + " (read by the command itself)";
    }
    std::string out;
    size_t pos = 0;
    for (int k = 0; row.signature[k] != '\0'; ++k) {
        size_t comma = names.find(", ", pos);
        std::string name =
            names.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        pos = comma == std::string::npos ? names.size() : comma + 2;
        if (!out.empty()) out += ", ";
        if (name.empty()) name = "arg" + std::to_string(k + 1);
        out += name + ": " + kind_name(row.signature[k]);
    }
    return out.empty() ? "—" : out;
}

std::string escape_cell(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

// The heading of a command's entry and the anchor a link to it takes.
std::string entry_heading(const tarv::CommandRow& row) {
    return std::to_string(row.id) + " `" + row.name + "`";
}
std::string entry_anchor(const tarv::CommandRow& row) {
    return "#" + std::to_string(row.id) + "-" + row.name;
}

// "- `sx`, `sy` (integer): what they are", one item per line of arg_notes;
// the kinds come from the row when the machine pops the arguments.
void write_arguments(std::ostringstream& md, const tarv::CommandRow& row,
                     const tarv::CommandNote& note) {
    size_t index = 0;  // of the next argument, in push order
    for (const std::string& line : lines_of(note.arg_notes)) {
        const size_t colon = line.find(": ");
        std::vector<std::string> names;
        for (size_t pos = 0; pos <= colon;) {
            const size_t comma = std::min(line.find(", ", pos), colon);
            names.push_back(line.substr(pos, comma - pos));
            pos = comma + 2;
        }
        std::string kinds;
        bool same = true;
        for (size_t k = 0; k < names.size() && !row.pops_own_args(); ++k) {
            const char kind = row.signature[index + k];
            same = same && kind == row.signature[index];
        }
        md << "- ";
        for (size_t k = 0; k < names.size(); ++k, ++index) {
            md << (k ? ", " : "") << '`' << names[k] << '`';
            const bool last = k + 1 == names.size();
            if (!row.pops_own_args() && (!same || last)) {
                md << " (" << kind_name(row.signature[index]) << ')';
            }
        }
        md << ": " << line.substr(colon + 2) << "\n";
    }
}

void write_codes(std::ostringstream& md, std::string_view codes) {
    bool head = true;
    for (const std::string& line : lines_of(codes)) {
        std::string cells = "| ";
        size_t count = 1;
        for (char c : line) {
            cells += c == '|' ? std::string(" | ") : std::string(1, c);
            count += c == '|';
        }
        md << cells << " |\n";
        if (head) {
            md << '|';
            for (size_t k = 0; k < count; ++k) md << "---|";
            md << '\n';
            head = false;
        }
    }
}

void write_entry(std::ostringstream& md, const tarv::CommandRow& row,
                 const tarv::CommandNote& note) {
    md << "\n### " << entry_heading(row) << "\n\n*" << note.meaning << "*\n";
    if (*note.arg_notes) {
        md << '\n';
        write_arguments(md, row, note);
    }
    if (*note.result_notes) md << "\n**Result:** " << note.result_notes << "\n";
    if (*note.codes) {
        md << '\n';
        write_codes(md, note.codes);
    }
    if (*note.details) md << '\n' << note.details << "\n";
}

void write_group(std::ostringstream& md, const tarv::CommandGroupNote& group,
                 std::span<const tarv::CommandRow> rows) {
    md << "\n## " << group.title << "\n";
    if (*group.intro) md << '\n' << group.intro << "\n";
    md << "\n| id | name | arguments | result | meaning |\n"
       << "|---:|---|---|---|---|\n";
    for (const tarv::CommandRow& row : rows) {
        const tarv::CommandNote* note = tarv::find_command_note(row.id);
        std::string result = "—";
        if (row.pushes_result) result = note && *note->result ? note->result : "a value";
        md << "| " << row.id << " | [`" << row.name << "`](" << entry_anchor(row) << ") | "
           << escape_cell(argument_list(row, note)) << " | " << escape_cell(result) << " | "
           << escape_cell(note ? note->meaning : "") << " |\n";
    }
    for (const tarv::CommandRow& row : rows) {
        if (const tarv::CommandNote* note = tarv::find_command_note(row.id)) {
            write_entry(md, row, *note);
        }
    }
}

std::string reference_text() {
    std::ostringstream md;
    md << "# Script commands\n"
          "\n"
          "<!-- Generated by `tarvkit commands -o docs/commands.md` from the command\n"
          "     rows (src/vm/command_set.cpp) and their notes (src/vm/command_notes*.cpp).\n"
          "     Do not edit by hand; the `command_reference` test compares. -->\n"
          "\n"
          "A command statement pushes its arguments first to last and then names the\n"
          "command (`cmd NAME` in the assembler, see [assembler.md](assembler.md)).\n"
          "The arguments below are listed in that push order. The machine reads them\n"
          "before the command runs, converting each to its kind:\n"
          "\n"
          "| kind | what the command receives |\n"
          "|---|---|\n"
          "| integer | a number; reals are cut toward zero, strings give their leading number |\n"
          "| real | a number as a single-precision real |\n"
          "| value | any value; variables are read through references |\n"
          "| string | the text of a string (anything else shows the warning "
          "\"文字列変数でないのに文字列評価されました\" and reads as none) |\n"
          "| array | a variable itself (its whole body), not its value |\n"
          "| variable | a variable or array element that the command assigns to |\n"
          "\n"
          "A missing argument or one that cannot be converted is a fatal script error.\n"
          "Commands marked \"read by the command itself\" take a number of arguments\n"
          "that depends on what they find. The result column says what a command\n"
          "leaves on the stack for an assignment (`—`: nothing).\n"
          "\n"
          "Each group's table is followed by an entry for every command of the group:\n"
          "what each argument means, every value the result can take, and what else\n"
          "the command does. A *fatal error* \"text\" (place `p`) shows the box\n"
          "\"ゲームシステムの致命的なエラー\" with the text, the place and\n"
          "\"ゲームを停止します\", and ends the game; an *error* shows the box\n"
          "\"ゲームシステムのエラー\" and the script goes on, the command doing nothing\n"
          "more. Both are also reported on standard error and in the trace (see\n"
          "[running-games.md](running-games.md)). Colours are 32-bit words 0xAARRGGBB.\n"
          "\n"
          "Files the commands read, and the names they make from their arguments:\n"
          "\n"
          "| command | reads | from the name NAME |\n"
          "|---|---|---|\n"
          "| `chain`, `exec` | the game data file `obj\\NAME.o` | `obj\\` and `.o` added |\n"
          "| `bmpload`, `bmpload2` | the game data file `NAME.bmp` | `.bmp` added |\n"
          "| `sndopen`, `wavplay`, `fdata`, `fopen -1` | the game data file `NAME` | as it is |\n"
          "| `midplay` | the loose file `NAME.mid` (game folder, then the data folder) | "
          "`.mid` added |\n"
          "| `movieplay` | the loose file `NAME` (game folder, then the data folder) | as it "
          "is |\n"
          "| `fopen` 0-7, -2 | `NAME` in the install or the user folder | as it is |\n"
          "| `cdplay` | `trackNN.ogg`, `.flac` or `.wav` in the data folder or the game's `cd` "
          "folder | the track number |\n"
          "\n"
          "Game data files are found loose (in the game folder, then the data folder) or\n"
          "in the game's archives; see [archives.md](archives.md).\n";
    const auto rows = tarv::command_rows();
    const auto groups = tarv::command_group_notes();
    for (size_t g = 0; g < groups.size(); ++g) {
        const int32_t end = g + 1 < groups.size() ? groups[g + 1].first : INT32_MAX;
        const auto first = std::find_if(rows.begin(), rows.end(), [&](const tarv::CommandRow& r) {
            return r.id >= groups[g].first;
        });
        const auto last =
            std::find_if(first, rows.end(), [&](const tarv::CommandRow& r) { return r.id >= end; });
        write_group(md, groups[g], std::span<const tarv::CommandRow>(first, last));
    }
    return md.str();
}

// Every gap of the notes, one line each; none when the reference is complete.
std::vector<std::string> reference_gaps() {
    std::vector<std::string> gaps;
    for (const tarv::CommandRow& row : tarv::command_rows()) {
        for (std::string& gap : tarv::note_gaps(row, tarv::find_command_note(row.id))) {
            gaps.push_back(std::move(gap));
        }
    }
    for (const tarv::CommandNote& note : tarv::command_notes()) {
        if (!tarv::find_command_row(note.id)) {
            gaps.push_back("a note for the unknown command id " + std::to_string(note.id));
        }
    }
    return gaps;
}

}  // namespace

int commands_main(const Args& args) {
    std::string out_path, check_path;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if ((a == "-o" || a == "--check") && i + 1 < args.size()) {
            (a == "-o" ? out_path : check_path) = args[++i];
        } else if (a == "-o" || a == "--check") {
            std::fprintf(stderr, "tarvkit commands: %s needs a file name\n%s", a.c_str(), kUsage);
            return 2;
        } else {
            std::fprintf(stderr, "tarvkit commands: unexpected argument '%s'\n%s", a.c_str(),
                         kUsage);
            return 2;
        }
    }
    const std::vector<std::string> gaps = reference_gaps();
    for (const std::string& gap : gaps) std::fprintf(stderr, "tarvkit commands: %s\n", gap.c_str());
    if (!gaps.empty()) {
        std::fprintf(stderr,
                     "tarvkit commands: the command notes (src/vm/command_notes*.cpp) are "
                     "incomplete\n");
        return 1;
    }
    const std::string text = reference_text();
    if (!check_path.empty()) {
        std::ifstream in(check_path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "tarvkit commands: cannot read %s\n", check_path.c_str());
            return 1;
        }
        std::ostringstream have;
        have << in.rdbuf();
        if (have.str() != text) {
            std::fprintf(stderr,
                         "tarvkit commands: %s does not match the command tables; run "
                         "'tarvkit commands -o %s'\n",
                         check_path.c_str(), check_path.c_str());
            return 1;
        }
        return 0;
    }
    if (out_path.empty() || out_path == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    if (!write_output(out_path, text)) {
        std::fprintf(stderr, "tarvkit commands: cannot write %s\n", out_path.c_str());
        return 1;
    }
    return 0;
}

}  // namespace tarvkit
