// The arguments of one command, popped by the machine according to the
// command's signature (command_set.h) before its handler runs, and read by
// the handler by position in push order: for "vii" the value is at 0.
// Values the object holds are released when it goes, first argument first;
// a handler that keeps one takes it with take_value.
//
// A handler in the popped-argument form (bound to its id by the program,
// which hands it the machine along with whatever else it binds over):
//
//     // {159, "rgb", "iii", R} in the command rows
//     void cmd_rgb(VmState& vm, ScriptContext& ctx, CommandArgs& a) {
//         push_int(vm, ctx, rgb_pack(a.integer(0), a.integer(1), a.integer(2)));
//     }
//
// When an argument cannot be read (nothing left, an unknown or
// uninitialised variable, a value that is no number) the reader reports it
// as the getters of args.h do, still pops the remaining arguments, and the
// handler does not run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vm/command_set.h"
#include "vm/variables.h"

namespace tarv {

struct ScriptContext;
struct Value;
struct VarBody;
struct VmState;

class CommandArgs {
  public:
    explicit CommandArgs(VmState& vm) : vm_(vm) {}
    ~CommandArgs();
    CommandArgs(const CommandArgs&) = delete;
    CommandArgs& operator=(const CommandArgs&) = delete;

    int count() const { return count_; }
    int32_t integer(int k) const { return at(k).i; }
    float real(int k) const { return at(k).f; }
    // A value argument; null stands for an empty stack entry (untyped).
    const Value* value(int k) const { return at(k).value; }
    // The type of a value argument, VT_NONE for an empty entry.
    int32_t type(int k) const;
    // The text of a string argument; none after the "not a string" warning.
    const std::optional<std::string>& text(int k) const { return texts_[size_t(k)]; }
    VarBody* body(int k) const { return at(k).body; }
    const SlotLoc& slot(int k) const { return at(k).slot; }
    // Hands a value argument over to the caller, who then releases it.
    Value* take_value(int k);
    // Releases a value argument now rather than after the handler, so that
    // a result pushed next takes its cell back (last released, first reused).
    void release(int k);

  private:
    // Only the fields of an argument's kind are written; the reader sets
    // them for every argument it pops.
    struct Entry {
        int32_t i;
        float f;
        Value* value;
        VarBody* body;
        SlotLoc slot;
    };
    const Entry& at(int k) const { return entries_[size_t(k)]; }

    friend bool read_command_args(VmState& vm, ScriptContext& ctx, const CommandRow& row,
                                  CommandArgs& args);

    VmState& vm_;
    int count_ = 0;
    std::array<Entry, kMaxCommandArgs> entries_;  // the first count_ are set
    // Texts of string arguments, by position; sized only when a row has one.
    std::vector<std::optional<std::string>> texts_;
};

// Pops the arguments of `row` (nothing for a row that pops its own) last to
// first into `args`. False when one of them could not be read; the report
// has been made and the handler must not run.
bool read_command_args(VmState& vm, ScriptContext& ctx, const CommandRow& row, CommandArgs& args);

}  // namespace tarv
