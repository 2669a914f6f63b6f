// tarvkit decomp: the script language's decompiler on the command line.
#include <cstdio>
#include <optional>
#include <string>

#include "lang/decompiler.h"
#include "tool_commands.h"
#include "vm/line_table.h"

namespace tarvkit {
namespace {

const char kUsage[] =
    "usage: tarvkit decomp FILE.o [-o SRC] [--lines TABLE] [--plain] [--utf8]\n"
    "\n"
    "Writes the object file as script-language source (to SRC, or standard\n"
    "output) that 'tarvkit cc' compiles back into the identical bytes. Names\n"
    "of variables and labels come from the line table FILE.o.lines when it is\n"
    "there (or from TABLE).\n"
    "  --plain   instructions and data only, no statements\n"
    "  --utf8    the game's strings are UTF-8 (compile the source with cc --utf8)\n";

}  // namespace

// Takes exactly one object file. The output defaults to "-", so the source goes to standard output
// unless -o names a file.
int decomp_main(const Args& args) {
    std::string input, output = "-", table_path;
    bool plain = false;
    bool utf8 = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "-o" && i + 1 < args.size()) {
            output = args[++i];
        } else if (a == "--lines" && i + 1 < args.size()) {
            table_path = args[++i];
        } else if (a == "--plain") {
            plain = true;
        } else if (a == "--utf8") {
            utf8 = true;
        } else if ((a.size() > 1 && a[0] == '-') || !input.empty()) {
            std::fprintf(stderr, "tarvkit decomp: unexpected argument '%s'\n%s", a.c_str(), kUsage);
            return 2;
        } else {
            input = a;
        }
    }
    if (input.empty()) {
        std::fprintf(stderr, "tarvkit decomp: no object file given\n%s", kUsage);
        return 2;
    }
    std::string data;
    if (!read_input(input, data)) {
        std::fprintf(stderr, "tarvkit decomp: cannot read '%s'\n", input.c_str());
        return 1;
    }
    std::optional<tarv::LineTable> table;
    std::string table_text;
    const bool explicit_table = !table_path.empty();
    // Without --lines, the table is looked for beside the input: game.o gives game.o.lines. An
    // input of "-" has no such neighbour.
    if (!explicit_table && input != "-") table_path = input + ".lines";
    if (!table_path.empty() && read_input(table_path, table_text)) {
        std::string why;
        table = tarv::parse_line_table(table_text, &why);
        if (!table) std::fprintf(stderr, "tarvkit decomp: '%s' is no line table (%s), ignored\n",
                                 table_path.c_str(), why.c_str());
    } else if (explicit_table) {
        std::fprintf(stderr, "tarvkit decomp: cannot read '%s'\n", table_path.c_str());
        return 1;
    }
    tarv::lang::DecompileOptions options;
    options.names = table ? &*table : nullptr;
    options.plain = plain;
    options.utf8_strings = utf8;
    const tarv::lang::DecompileResult r = tarv::lang::decompile(
        std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()), options);
    if (!write_output(output, r.source)) {
        std::fprintf(stderr, "tarvkit decomp: cannot write '%s'\n", output.c_str());
        return 1;
    }
    return 0;
}

}  // namespace tarvkit
