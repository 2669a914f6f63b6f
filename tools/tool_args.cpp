// Argument parsing shared by the tarvkit sub-commands.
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

}  // namespace tarvkit
