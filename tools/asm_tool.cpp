// tarvkit asm / dis: the script assembler and disassembler on the command line.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tool_commands.h"
#include "asm/assembler.h"
#include "asm/disassembler.h"

namespace tarvkit {
namespace {

// Printed to standard output for --help (exit 0) and after any parse error on standard error (exit
// 2).
const char kAsmUsage[] =
    "usage: tarvkit asm SRC [-o OUT.o] [--lines]\n"
    "\n"
    "Assembles the script source SRC (UTF-8 text) into an object file.\n"
    "OUT.o defaults to SRC with its extension replaced by .o; '-' as SRC reads\n"
    "standard input. Errors are printed as SRC:LINE: error: MESSAGE, every\n"
    "faulty line of the file in one run.\n"
    "  --lines   start each source line's code with its line number (pushi LINE,\n"
    "            cmd lineno), so that errors at run time name the source line\n"
    "The language is described in docs/assembler.md.\n";

const char kDisUsage[] =
    "usage: tarvkit dis FILE.o [-o OUT] [--no-comments]\n"
    "\n"
    "Prints the object file as assembly source (to OUT, or standard output).\n"
    "'tarvkit asm' turns the output back into the identical bytes.\n"
    "  --no-comments   leave out the offset and bytes shown after each line\n";

// What parse() gathers from the arguments; error keeps only the last problem found, because each
// later problem overwrites it.
struct Parsed {
    std::string input;
    std::string output;
    bool comments = true;
    bool lines = false;
    bool help = false;
    std::string error;
};

// `is_asm` selects the assembler's options, otherwise the disassembler's.
Parsed parse(const Args& args, bool is_asm) {
    Parsed p;
    // A lone "-" is not an option (size 1), so it becomes the input and means standard input; an
    // option of the other tool, such as --lines given to dis, falls through to "unknown option".
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            p.help = true;
        } else if (a == "-o") {
            if (i + 1 >= args.size())
                p.error = "-o needs a file name";
            else
                p.output = args[++i];
        } else if (!is_asm && a == "--no-comments") {
            p.comments = false;
        } else if (is_asm && a == "--lines") {
            p.lines = true;
        } else if (a.size() > 1 && a[0] == '-') {
            p.error = "unknown option '" + a + "'";
        } else if (p.input.empty()) {
            p.input = a;
        } else {
            p.error = "more than one input file ('" + p.input + "' and '" + a + "')";
        }
    }
    // The missing-input error is not set when help was asked for, so "tarvkit asm --help" alone
    // succeeds.
    if (!p.help && p.error.empty() && p.input.empty())
        p.error = is_asm ? "no source file given" : "no object file given";
    return p;
}

}  // namespace

int asm_main(const Args& args) {
    Parsed p = parse(args, true);
    // Help is checked before errors, so --help exits 0 even when other arguments were bad.
    if (p.help) {
        std::fputs(kAsmUsage, stdout);
        return 0;
    }
    if (!p.error.empty()) {
        std::fprintf(stderr, "tarvkit asm: %s\n%s", p.error.c_str(), kAsmUsage);
        // Exit code 2 is for usage mistakes and 1 for read, assembly or write failures.
        return 2;
    }
    if (p.output.empty()) {
        if (p.input == "-") {
            std::fprintf(stderr, "tarvkit asm: -o is needed when reading standard input\n");
            return 2;
        }
        // Only a dot after the last slash counts as an extension: "prog.s" gives "prog.o",
        // "dir.v/prog" gives "dir.v/prog.o", and "a/b" gives "a/b.o".
        const size_t slash = p.input.find_last_of('/');
        const size_t dot = p.input.find_last_of('.');
        p.output = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                       ? p.input.substr(0, dot) + ".o"
                       : p.input + ".o";
    }
    std::string source;
    if (!read_input(p.input, source)) {
        std::fprintf(stderr, "tarvkit asm: cannot read '%s'\n", p.input.c_str());
        return 1;
    }
    tarv::AsmOptions options;
    options.line_numbers = p.lines;
    const tarv::AsmResult result = tarv::assemble(source, options);
    // Every error the assembler reported is printed before giving up, and no output is written, so
    // an existing OUT.o stays as it was.
    if (!result.ok()) {
        for (const tarv::AsmMessage& m : result.errors) {
            std::fprintf(stderr, "%s:%d: error: %s\n", p.input.c_str(), m.line, m.text.c_str());
        }
        const size_t n = result.errors.size();
        std::fprintf(stderr, "tarvkit asm: %zu error%s, nothing written\n", n, n == 1 ? "" : "s");
        return 1;
    }
    // A view over the image bytes, with no copy, for write_output, which takes text.
    const std::string_view bytes(reinterpret_cast<const char*>(result.image.data()),
                                 result.image.size());
    if (!write_output(p.output, bytes)) {
        std::fprintf(stderr, "tarvkit asm: cannot write '%s'\n", p.output.c_str());
        return 1;
    }
    return 0;
}

int dis_main(const Args& args) {
    Parsed p = parse(args, false);
    if (p.help) {
        std::fputs(kDisUsage, stdout);
        return 0;
    }
    if (!p.error.empty()) {
        std::fprintf(stderr, "tarvkit dis: %s\n%s", p.error.c_str(), kDisUsage);
        return 2;
    }
    std::string data;
    if (!read_input(p.input, data)) {
        std::fprintf(stderr, "tarvkit dis: cannot read '%s'\n", p.input.c_str());
        return 1;
    }
    // Comments (offsets and bytes after each line) are on unless --no-comments was given.
    tarv::DisOptions options;
    options.comments = p.comments;
    // The object bytes are read as text and viewed as unsigned bytes in place; the built-in
    // command name table goes to the disassembler with them.
    const std::string text =
        tarv::disassemble(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()),
                          tarv::builtin_command_names(), options);
    // With no -o the text goes to "-", the same name read_input takes for standard input.
    if (!write_output(p.output.empty() ? "-" : p.output, text)) {
        std::fprintf(stderr, "tarvkit dis: cannot write '%s'\n", p.output.c_str());
        return 1;
    }
    return 0;
}

}  // namespace tarvkit
