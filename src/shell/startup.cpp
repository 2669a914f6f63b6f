#include "shell/startup.h"

#include <cstdio>

namespace tarv {

int run_tarv(int, char**) {
    std::fprintf(stderr, "tarv: not built yet\n");
    return 1;
}

}  // namespace tarv
