// Whether this build may start threads of its own. The browser build has
// none: work that would go to a background thread is then done by its
// caller, in the main loop's passes (picture loads at once, sound refills
// as the mixer runs).
#pragma once

namespace tarv {

bool threads_available();

}  // namespace tarv
