#include <cstdio>

#include "tool_commands.h"

namespace tarvkit {

int pack_main(const Args&) {
    std::fprintf(stderr, "tarvkit: not built yet\n");
    return 1;
}

int unpack_main(const Args&) {
    std::fprintf(stderr, "tarvkit: not built yet\n");
    return 1;
}

int list_main(const Args&) {
    std::fprintf(stderr, "tarvkit: not built yet\n");
    return 1;
}
}  // namespace tarvkit
