// Clean stops on SIGINT, SIGTERM and SIGHUP. While a StopSignals lives, the
// first of these signals only raises a flag that the main loop polls, so
// the game ends through its normal shut-down (settings written, the run
// marker removed, sounds and files closed); a second one ends the process
// at once.
#pragma once

#include <signal.h>

namespace tarv {

class StopSignals {
  public:
    // Installs the handlers; the previous ones come back on destruction.
    // At most one lives at a time (the handlers are process-wide).
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked for a stop, or 0.
    int requested() const;

  private:
    struct sigaction previous_[3];  // SIGINT, SIGTERM, SIGHUP
};

// "SIGTERM" and the like, for messages.
const char* signal_name(int signal);

}  // namespace tarv
