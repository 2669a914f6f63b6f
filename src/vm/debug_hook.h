// What a debugger attaches to the machine: while VmState::debug is set, the
// scheduler hands every step to it instead of running it, and the watched
// form of the reference interpreter tells it of every instruction before it
// runs. With no debugger attached the scheduler pays one test per step.
#pragma once

#include <array>
#include <cstdint>

namespace tarv {

struct VmState;
struct ScriptContext;

class DebugHook {
  public:
    virtual ~DebugHook() = default;
    // Runs one step of `ctx` in place of run_step (through run_step or
    // run_step_watched); returns the context's ended flag.
    virtual int run_step(VmState& vm, ScriptContext& ctx) = 0;
    // Told before each instruction of a watched step, at offset `pc`; it may
    // keep the machine standing here for as long as it likes.
    virtual void before_instruction(VmState& vm, ScriptContext& ctx, int32_t pc) = 0;

    // Per context slot: the image whose step starts `clean` describes
    // (clean[pc] == 1: nothing there for the debugger). Such steps run as
    // usual without a call into it, so breakpoints elsewhere cost the
    // scheduler a few loads per step. The debugger clears these whenever
    // what it watches for changes.
    std::array<const uint8_t*, 256> clean_image{};
    std::array<const uint8_t*, 256> clean{};
};

// One step on the reference interpreter that calls vm.debug's
// before_instruction before each instruction (a plain run_step_direct when
// no debugger is attached).
int run_step_watched(VmState& vm, ScriptContext& ctx);

}  // namespace tarv
