// The script machine's only way out: the boxes it shows, the message pump,
// the millisecond clock, the window title, the quit request, reading data
// files and running the handlers of the commands outside the system group.
// The program implements it over its window and subsystems; tests implement
// it with a small fake.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tarv {

struct CommandRow;
class CommandArgs;
struct ScriptContext;

// A script fault as it is reported: the context it happened in, the command
// that was running (null for operators and flow run in place), the texts of
// its box (Shift_JIS bytes), and the offset of the instruction that failed
// (-1 where the machine cannot tell it: ctx.code.pc is then the place).
struct ScriptFault {
    const ScriptContext& ctx;
    const CommandRow* command;
    bool fatal;
    std::string_view symptom;
    std::string_view place;
    int32_t at = -1;
};

enum class VmBox : uint8_t {
    fault,    // a script error report: logged, then shown
    warning,  // the owner-less system warning: shown only
};

class VmHost {
  public:
    virtual ~VmHost() = default;

    // A modal box (texts are Shift_JIS bytes).
    virtual void message_box(VmBox kind, std::string_view text, std::string_view title) = 0;
    // Drains the waiting window messages once.
    virtual void pump_messages() = 0;
    // The millisecond clock (31 bits) that wait and wake times use.
    virtual uint32_t now() = 0;
    // The main window's title from Shift_JIS bytes.
    virtual void set_title(std::string_view sjis_title) = 0;
    // Stops the game as a fatal script error does: the quit flag is raised at
    // once, clean-up waits until the running step has returned.
    virtual void request_quit() = 0;
    // The quit flag; non-zero once the game is stopping. The reference stays
    // valid for the host's life, so the step loop reads it without a call.
    virtual const int32_t& quit_flag() const = 0;
    // Reads a whole data file (a path such as "obj\main.o"): the byte count,
    // or <= 0 when it cannot be read.
    virtual int64_t read_data_file(std::string_view path, std::vector<uint8_t>& out) = 0;
    // Runs the handler of `row` with the arguments the machine has popped.
    // The machine runs the system group (ids 0-127) itself: those rows never
    // come here.
    virtual void run_command(const CommandRow& row, ScriptContext& ctx, CommandArgs& args) = 0;
    // Told of every script fault just before its box is shown, so that the
    // program can say where it happened in its own words. Does nothing by
    // default.
    virtual void script_fault(const ScriptFault& /*fault*/) {}
    // A command id that no command answers to; the machine skips it.
    virtual void unknown_command(const ScriptContext& /*ctx*/, int32_t /*id*/) {}
};

}  // namespace tarv
