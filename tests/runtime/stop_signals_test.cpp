// The stop signals in a child process: the first only raises the flag the
// main loop polls, the second ends the process at once; the handlers that
// were there before come back afterwards.
#include "runtime/stop_signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace tarv {
namespace {

// Runs `body` in a forked child; its exit status, or 128 + the signal.
template <class Body>
int in_child(Body body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(StopSignals, FirstSignalAsksSecondEndsAtOnce) {
    EXPECT_EQ(in_child([] {
                  StopSignals signals;
                  if (signals.requested() != 0) return 10;
                  raise(SIGHUP);
                  if (signals.requested() != SIGHUP) return 11;
                  raise(SIGINT);  // does not come back
                  return 12;
              }),
              128 + SIGINT);
}

TEST(StopSignals, PreviousHandlersComeBack) {
    EXPECT_EQ(in_child([] {
                  { StopSignals signals; }
                  raise(SIGTERM);  // the default action again: the process ends
                  return 20;
              }),
              128 + SIGTERM);
    EXPECT_STREQ(signal_name(SIGTERM), "SIGTERM");
}

}  // namespace
}  // namespace tarv
