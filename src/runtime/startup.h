// The start-up sequence, the main loop and the shut-down of one game run.
#pragma once

#include <string>
#include <vector>

#include "runtime/vm_host_impl.h"

namespace tarv {

struct Engine;

// Parses the command line, runs the game, returns the exit status
// (0 normal end, 1 early stop, 2 bad command line, 3 fatal script error). `commands` are the
// program's command handlers by row (EngineVmHost::bind_commands).
int run_tarv(int argc, char** argv, CommandHandlers commands);

// The same run on an engine whose platform already exists (tests use a
// headless platform they can look into). `args` leaves out the program name;
// the platform options of `args` are not applied. The engine's commands are
// bound already (EngineVmHost::bind_commands).
int run_on_engine(Engine& engine, const std::vector<std::string>& args);

// Start-up: when the joystick is enabled and the pad reads as held, asks
// whether to turn the joystick off ("Yes" does).
void check_stuck_pad(Engine& engine);

}  // namespace tarv
