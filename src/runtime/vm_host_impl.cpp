/*
 * Serves the script machine's host calls by forwarding each one to the engine's window, clock,
 * data-file and diagnostics functions, all over the single Engine given at construction.
 */
#include "runtime/vm_host_impl.h"

#include "runtime/debug_run.h"
#include "runtime/engine.h"
#include "runtime/diagnostics.h"
#include "runtime/error_log.h"
#include "runtime/game_data.h"
#include "runtime/window.h"
#include "vm/command_set.h"

namespace tarv {

void EngineVmHost::message_box(VmBox kind, std::string_view text, std::string_view title) {
    // A fault's box follows its report (script_fault), which quotes it.
    if (kind == VmBox::fault) {
        show_message(engine_, text, title, BoxLine::reported);
    } else {
        show_box(engine_, BoxIcon::warning, BoxButtons::ok, title, text);
    }
}

void EngineVmHost::pump_messages() {
    tarv::pump_messages(engine_);
}

uint32_t EngineVmHost::now() {
    return engine_time(engine_);
}

void EngineVmHost::set_title(std::string_view sjis_title) {
    set_window_title(engine_, sjis_title);
}

void EngineVmHost::request_quit() {
    // Quitting takes the fatal-error path: quit_flag becomes 2 at once, and cleanup waits for the
    // main loop.
    destroy_main_window(engine_);
}

const int32_t& EngineVmHost::quit_flag() const {
    return engine_.shell.quit_flag;
}

int64_t EngineVmHost::read_data_file(std::string_view path, std::vector<uint8_t>& out) {
    return read_game_data(engine_, path, out);
}

void EngineVmHost::run_command(const CommandRow& row, ScriptContext& ctx, CommandArgs& args) {
    const size_t k = command_row_index(row);
    // An index past the bound table, or a null entry, makes the command do nothing; this includes
    // every command before bind_commands, while the span is still empty.
    if (k < commands_.size() && commands_[k] != nullptr) commands_[k](engine_, ctx, args);
}

void EngineVmHost::script_fault(const ScriptFault& fault) {
    report_script_fault(engine_, fault);
    // The debugger hears of the fault only after it has been reported, and only when one is
    // attached.
    if (engine_.debug) engine_.debug->fault(fault);
}

void EngineVmHost::unknown_command(const ScriptContext& ctx, int32_t id) {
    report_unknown_command(engine_, ctx, id);
}

}  // namespace tarv
