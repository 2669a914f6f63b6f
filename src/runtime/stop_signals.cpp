#include "runtime/stop_signals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iterator>

namespace tarv {
namespace {

// A signal handler can reach nothing but process-wide state: this flag is
// the one place the engine keeps such state, written only by the handler
// and read by the main loop.
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void on_stop_signal(int sig) {
    int expected = 0;
    if (!g_stop_signal.compare_exchange_strong(expected, sig)) {
        // The second signal: the player insists, so no clean-up at all.
        _exit(128 + sig);
    }
}

}  // namespace

StopSignals::StopSignals() {
    g_stop_signal.store(0);
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking wait comes back so that the flag is seen.
    action.sa_flags = 0;
    for (size_t k = 0; k < std::size(kSignals); ++k) sigaction(kSignals[k], &action, &previous_[k]);
}

StopSignals::~StopSignals() {
    for (size_t k = 0; k < std::size(kSignals); ++k) sigaction(kSignals[k], &previous_[k], nullptr);
    g_stop_signal.store(0);
}

int StopSignals::requested() const {
    return g_stop_signal.load(std::memory_order_relaxed);
}

const char* signal_name(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
    }
    return "a signal";
}

}  // namespace tarv
