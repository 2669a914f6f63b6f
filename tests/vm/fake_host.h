// A host for the script machine alone: it records the boxes (in UTF-8), the
// title and the commands it is asked to run, keeps a clock the test sets and
// a quit flag, notes where each fault happened and serves data files from
// a map. The machine runs the system
// commands itself, so only the other groups' commands come here.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "vm/command_args.h"
#include "vm/command_set.h"
#include "vm/vm_host.h"
#include "vm/vm_state.h"

namespace tarv::test {

class FakeHost final : public VmHost {
  public:
    struct Box {
        VmBox kind;
        std::string title_utf8, text_utf8;
    };

    void message_box(VmBox kind, std::string_view text, std::string_view title) override {
        boxes.push_back({kind, utf8_from_sjis(title), utf8_from_sjis(text)});
    }
    void pump_messages() override { ++pumps; }
    uint32_t now() override { return clock; }
    void set_title(std::string_view sjis_title) override { title = std::string(sjis_title); }
    void request_quit() override { quit = 2; }
    const int32_t& quit_flag() const override { return quit; }
    int64_t read_data_file(std::string_view path, std::vector<uint8_t>& out) override {
        auto it = files.find(std::string(path));
        if (it == files.end()) return -1;
        out = it->second;
        return int64_t(out.size());
    }
    void run_command(const CommandRow& row, ScriptContext& ctx, CommandArgs& args) override {
        commands_run.push_back(row.id);
        if (on_command) on_command(row, ctx, args);
    }
    void script_fault(const ScriptFault& fault) override { faults_at.push_back(fault.at); }

    std::vector<Box> boxes;
    int pumps = 0;
    uint32_t clock = 0;
    std::string title;  // Shift_JIS, as set
    int32_t quit = 0;
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<int32_t> commands_run;
    std::vector<int32_t> faults_at;  // each fault's failing instruction
    std::function<void(const CommandRow&, ScriptContext&, CommandArgs&)> on_command;
};

// A machine over a fake host.
struct FakeVm {
    FakeHost host;
    VmState vm{host};
};

}  // namespace tarv::test
