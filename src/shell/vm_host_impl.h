// The script machine's host in the program: boxes and the error log, the
// window's message pump, clock and title, the quit flag, data files and the
// command handlers, all over one Engine.
#pragma once

#include "vm/vm_host.h"

namespace tarv {

struct Engine;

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

  private:
    Engine& engine_;
};

}  // namespace tarv
