// tarvkit cc: the script language's compiler on the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "lang/compiler.h"
#include "tool_commands.h"
#include "vm/line_table.h"

namespace tarvkit {
namespace {

// Usage text, printed to standard output for --help and appended on standard error after any
// argument mistake.
const char kUsage[] =
    "usage: tarvkit cc SRC... -o OUT.o [--utf8] [--no-lines]\n"
    "\n"
    "Compiles script sources (UTF-8 text, compiled in the order given, as if\n"
    "each were included after the one before) into the object file OUT.o and\n"
    "writes the line table OUT.o.lines beside it: which source line each piece\n"
    "of code came from and the names declared. Errors are printed as\n"
    "FILE:LINE:COLUMN: error: MESSAGE with the line, all of them in one run,\n"
    "and nothing is written.\n"
    "  --utf8       keep strings in UTF-8 (a UTF-8 game) instead of Shift_JIS\n"
    "  --no-lines   write no line table\n"
    "The language is described in docs/language.md.\n";

}  // namespace

// Exits with 0 on success, with 2 for bad or missing arguments, and with 1 when compiling or
// writing fails.
int cc_main(const Args& args) {
    std::vector<std::string> inputs;
    std::string output;
    tarv::lang::CompileOptions options;
    bool lines = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "-o" && i + 1 < args.size()) {
            output = args[++i];
        } else if (a == "--utf8") {
            options.utf8_strings = true;
        } else if (a == "--no-lines") {
            lines = false;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "tarvkit cc: unknown option '%s'\n%s", a.c_str(), kUsage);
            return 2;
        } else {
            inputs.push_back(a);
        }
    }
    if (inputs.empty() || output.empty()) {
        std::fprintf(stderr, "tarvkit cc: %s\n%s",
                     inputs.empty() ? "no source file given" : "missing -o OUT.o", kUsage);
        return 2;
    }
    // All inputs go to one compile call in the order given. Each source is fetched through the
    // callback, and an unreadable path comes back as nullopt.
    const tarv::lang::CompileResult r = tarv::lang::compile(
        inputs, [](const std::string& path) -> std::optional<std::string> {
            std::string text;
            if (!read_input(path, text)) return std::nullopt;
            return text;
        }, options);
    // Every error is printed and then counted: one error gives "1 error", three give "3 errors".
    // Returning here keeps both files unwritten.
    if (!r.ok()) {
        std::fputs(tarv::lang::format_errors(r).c_str(), stderr);
        const size_t n = r.errors.size();
        std::fprintf(stderr, "tarvkit cc: %zu error%s, nothing written\n", n, n == 1 ? "" : "s");
        return 1;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(r.image.data()), r.image.size());
    if (!write_output(output, bytes)) {
        std::fprintf(stderr, "tarvkit cc: cannot write '%s'\n", output.c_str());
        return 1;
    }
    // When the output is "-", no line table is written, since there is no file name to put
    // ".lines" beside. If only the table fails, OUT.o has already been written and stays.
    if (lines && output != "-" && !write_output(output + ".lines", tarv::format_line_table(r.lines))) {
        std::fprintf(stderr, "tarvkit cc: cannot write '%s.lines'\n", output.c_str());
        return 1;
    }
    return 0;
}

}  // namespace tarvkit
