#include <cstdio>

#include "tool_commands.h"

namespace tarvkit {

int asm_main(const Args&) {
    std::fprintf(stderr, "tarvkit: not built yet\n");
    return 1;
}

int dis_main(const Args&) {
    std::fprintf(stderr, "tarvkit: not built yet\n");
    return 1;
}
}  // namespace tarvkit
