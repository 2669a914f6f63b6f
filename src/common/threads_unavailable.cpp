// The browser build's answer: no threads (the page needs no cross-origin
// isolation that way).
#include "common/threads.h"

namespace tarv {

bool threads_available() {
    return false;
}

}  // namespace tarv
