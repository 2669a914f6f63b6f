// Argument parsing shared by the tarvkit sub-commands.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "tool_commands.h"

namespace tarvkit {

bool parse_in_out(const Args& args, size_t from, std::string& in, std::string& out) {
    for (size_t i = from; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) {
            out = args[++i];
        } else if (in.empty() && !args[i].empty() && args[i][0] != '-') {
            in = args[i];
        } else {
            return false;
        }
    }
    return !in.empty() && !out.empty();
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
    return !in.bad();
}

bool write_output(const std::string& path, std::string_view data) {
    if (path == "-") return std::fwrite(data.data(), 1, data.size(), stdout) == data.size();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    return !out.fail();
}

}  // namespace tarvkit
