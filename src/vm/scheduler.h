// The scheduler pass the main loop runs once per frame: every context of
// the chain (slot 0 first) whose wake time has passed runs steps until it
// moves its wake time into the future (the `wait` command) or ends; ended
// contexts are unlinked and destroyed. Returns at once when the quit flag
// is set, leaving every context in place for free_all_contexts.
#pragma once

namespace tarv {

struct VmState;

// One pass with the host's clock read once. False when slot 0 was already
// empty (the game is over); when the pass itself ends slot 0, the other
// contexts finish the pass and the next call returns false. Raises
// vm.scripts_ran when the main context was due.
bool run_frame(VmState& vm);

}  // namespace tarv
