// The script machine's host in the program: boxes and the error log, the
// window's message pump, clock and title, the quit flag and data files, all
// over one Engine; and the command handlers outside the machine's own group,
// which the program binds (they live in the layer above this one).
#pragma once

#include <span>

#include "vm/vm_host.h"

namespace tarv {

struct Engine;

// A command handler over the engine, with the arguments the machine popped.
using CommandHandler = void (*)(Engine& engine, ScriptContext& ctx, CommandArgs& args);

// The program's handlers by command row (command_row_index); null where the
// machine runs the row itself.
using CommandHandlers = std::span<const CommandHandler>;

class EngineVmHost final : public VmHost {
  public:
    explicit EngineVmHost(Engine& engine) : engine_(engine) {}

    void message_box(VmBox kind, std::string_view text, std::string_view title) override;
    void pump_messages() override;
    uint32_t now() override;
    void set_title(std::string_view sjis_title) override;
    void request_quit() override;
    const int32_t& quit_flag() const override;
    int64_t read_data_file(std::string_view path, std::vector<uint8_t>& out) override;
    void run_command(const CommandRow& row, ScriptContext& ctx, CommandArgs& args) override;
    void script_fault(const ScriptFault& fault) override;
    void unknown_command(const ScriptContext& ctx, int32_t id) override;

    // The program binds its command handlers before any script runs; until
    // then a command outside the system group does nothing.
    void bind_commands(CommandHandlers by_row) { commands_ = by_row; }

  private:
    Engine& engine_;
    CommandHandlers commands_;
};

}  // namespace tarv
