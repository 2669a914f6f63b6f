// The system commands (ids 0-127: flow, subroutine frames, contexts,
// variables, the value pool) need nothing but the machine, so their handlers
// take the VmState and the machine runs them itself (dispatch_command),
// under any host, the program's as well as a test's.
#pragma once

#include <cstdint>
#include <span>

namespace tarv {

class CommandArgs;
struct ScriptContext;
struct VmState;

using VmCommandHandler = void (*)(VmState& vm, ScriptContext& ctx, CommandArgs& args);

struct VmCommandBinding {
    int32_t id;
    VmCommandHandler handler;
};

std::span<const VmCommandBinding> system_commands();

}  // namespace tarv
