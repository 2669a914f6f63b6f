/*
 * Answers that this build may start threads of its own.
 */
#include "common/threads.h"

namespace tarv {

bool threads_available() {
    return true;
}

}  // namespace tarv
