// tarvkit: the game maker's tool box (compiler, decompiler, assembler,
// disassembler, archives, pictures, save files, web sites).
#include <cstdio>
#include <cstring>

#include "tool_commands.h"

namespace {

// name is compared exactly and case-sensitively by find, run receives only the words after the
// command name, and summary is printed as it stands by usage, so its column alignment lives in the
// strings themselves.
struct SubCommand {
    const char* name;
    int (*run)(const tarvkit::Args&);
    const char* summary;
};

// usage lists the commands in this order, and find returns the first entry whose name matches, so
// an entry with a repeated name would never run.
const SubCommand kCommands[] = {
    {"asm", tarvkit::asm_main, "asm SRC -o OUT.o        assemble a script source"},
    {"dis", tarvkit::dis_main, "dis FILE.o              disassemble an object file"},
    {"cc", tarvkit::cc_main, "cc SRC... -o OUT.o       compile script-language sources"},
    {"decomp", tarvkit::decomp_main, "decomp FILE.o -o SRC     decompile an object file"},
    {"pack", tarvkit::pack_main, "pack DIR -o BASE        write BASE.at2/.nme/.det from a folder"},
    {"unpack", tarvkit::unpack_main, "unpack BASE -o DIR      extract an archive into a folder"},
    {"list", tarvkit::list_main, "list BASE               list the entries of an archive"},
    {"img", tarvkit::img_main, "img decode|encode ...    convert BMP, FD, FE pictures"},
    {"save", tarvkit::save_main, "save decode|encode|dump  convert save files, list array records"},
    {"web", tarvkit::web_main, "web GAMEDIR -o SITE      write a web site that plays the game"},
    {"commands", tarvkit::commands_main,
     "commands [-o OUT.md]     write the script command reference"},
};

constexpr const char* kVersion = "tarvkit 0.1.0";

void usage(std::FILE* out) {
    std::fprintf(out, "usage: tarvkit COMMAND [ARGS...]\n\ncommands:\n");
    for (const auto& c : kCommands) std::fprintf(out, "  %s\n", c.summary);
    std::fprintf(out,
                 "  help [COMMAND]           this text, or the options of one command\n"
                 "  --version                print the version\n"
                 "\nRun 'tarvkit COMMAND --help' for the options of one command.\n");
}

// This is a linear strcmp scan. Every caller turns nullptr into the "unknown command" message, the
// usage text on stderr and exit status 2.
const SubCommand* find(const char* name) {
    for (const auto& c : kCommands) {
        if (!std::strcmp(name, c.name)) return &c;
    }
    return nullptr;
}

}  // namespace

// Usage mistakes (no command, an unknown command) exit with 2, version and help exit with 0, and
// otherwise the status is whatever the sub-command returns.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "tarvkit: missing the command\n\n");
        usage(stderr);
        return 2;
    }
    const char* name = argv[1];
    // These names are checked before the command table, so a table entry named "version" could
    // never be reached.
    if (!std::strcmp(name, "--version") || !std::strcmp(name, "version")) {
        std::printf("%s\n", kVersion);
        return 0;
    }
    if (!std::strcmp(name, "--help") || !std::strcmp(name, "-h") || !std::strcmp(name, "help")) {
        // Only the word "help" forwards to a command; "--help NAME" and "-h NAME" just print the
        // general usage. The command runs as if called as "tarvkit NAME --help", and any words
        // after NAME are ignored.
        if (argc > 2 && !std::strcmp(name, "help")) {
            if (const SubCommand* c = find(argv[2])) return c->run(tarvkit::Args{"--help"});
            std::fprintf(stderr, "tarvkit: unknown command '%s'\n\n", argv[2]);
            usage(stderr);
            return 2;
        }
        usage(stdout);
        return 0;
    }
    // Every argument after the command name is copied. For example, "tarvkit pack dir -o out"
    // gives pack_main {"dir", "-o", "out"}.
    if (const SubCommand* c = find(name)) return c->run(tarvkit::Args(argv + 2, argv + argc));
    std::fprintf(stderr, "tarvkit: unknown command '%s'\n\n", name);
    usage(stderr);
    return 2;
}
