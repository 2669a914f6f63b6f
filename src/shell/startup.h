// The start-up sequence, the main loop and the shut-down of one game run.
#pragma once

namespace tarv {

// Parses the command line, runs the game, returns the exit status
// (0 normal end, 1 early stop, 2 bad command line, 3 fatal script error
// in a headless run).
int run_tarv(int argc, char** argv);

}  // namespace tarv
