// Argument parsing shared by the tarvkit sub-commands.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "tool_commands.h"

namespace tarvkit {

// The first bare word becomes IN, and a second bare word is an error. A repeated -o keeps the last
// name. A lone "-" starts with '-', so it is rejected here as unexpected. Example: {"a.s", "-o",
// "a.o"} gives in="a.s" and out="a.o".
bool parse_in_out(const Args& args, size_t from, std::string& in, std::string& out,
                  std::string& error, const char* in_what) {
    for (size_t i = from; i < args.size(); ++i) {
        // When -o is the last word, the error is "needs a name" rather than "unexpected argument".
        if (args[i] == "-o" && i + 1 < args.size()) {
            out = args[++i];
        } else if (args[i] == "-o") {
            error = "-o needs a name after it";
            return false;
        } else if (in.empty() && !args[i].empty() && args[i][0] != '-') {
            in = args[i];
        } else {
            error = "unexpected argument '" + args[i] + "'";
            return false;
        }
    }
    if (in.empty()) {
        error = std::string("missing ") + in_what;
        return false;
    }
    if (out.empty()) {
        error = "missing -o OUT";
        return false;
    }
    return true;
}

// Only n == 1 takes the singular, so zero reads "0 files".
std::string count_of(size_t n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

bool read_input(const std::string& path, std::string& data) {
    if (path == "-") {
        data.assign(std::istreambuf_iterator<char>(std::cin.rdbuf()), {});
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    data = ss.str();
    // Failure means the file could not be opened or a read error set bad(). An empty file still
    // yields true with empty data.
    return !in.bad();
}

bool write_output(const std::string& path, std::string_view data) {
    // Success on standard output means fwrite took every byte.
    if (path == "-") return std::fwrite(data.data(), 1, data.size(), stdout) == data.size();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // The stream is closed before fail() is checked, so an error while flushing the last bytes
    // also counts as failure.
    out.close();
    return !out.fail();
}

}  // namespace tarvkit
