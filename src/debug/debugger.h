// The debugger core: breakpoints by source line (through the line table
// beside each object) or by script and offset, with conditions and hit
// counts; stepping by statement (in, over, out, following calls and
// returns); pause; stops on script faults; the contexts as threads with their
// call stacks, variables and expressions. Front ends (the protocol session,
// the terminal) drive it; the runtime supplies the waiting while stopped.
//
// It attaches itself to the machine (VmState::debug) only while it has
// something to watch for; steps that cannot reach a breakpoint run on the
// translated form as usual, the others on the watched reference interpreter.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vm/debug_hook.h"
#include "vm/line_table.h"
#include "vm/vm_host.h"

namespace tarv {

struct VmState;
struct ScriptContext;

// What the runtime does for the debugger.
class DebugServices {
  public:
    virtual ~DebugServices() = default;
    // One turn while the game stands still: answer the window, repaint, wait
    // a little.
    virtual void idle() = 0;
    // The game clock stops (true) and runs again (false).
    virtual void hold_clock(bool held) = 0;
    // Reads a data file of the game ("obj\main.o.lines"); empty when none.
    virtual std::string read_game_file(const std::string& path) = 0;
    // Where a source file a line table names is found (the path itself
    // when nowhere).
    virtual std::string locate_source(const std::string& path) = 0;
    // Ends the game as a closed window does.
    virtual void end_game() = 0;
};

struct StopEvent {
    std::string reason;  // entry, breakpoint, step, pause, exception
    int thread = 0;
    std::string text;    // the fault's text for exceptions (UTF-8)
};

// A front end: told of stops, asked to handle what its user sent.
class DebugFrontend {
  public:
    virtual ~DebugFrontend() = default;
    virtual void stopped(const StopEvent& event) = 0;
    // Handles waiting requests, waiting up to `wait_ms` for the first.
    virtual void poll(int wait_ms) = 0;
};

struct BreakpointSpec {
    int line = 0;
    std::string condition;  // an expression; empty: always
    std::string hit;        // "N", ">= N", "== N", "% N"; empty: every hit
};

struct BreakpointState {
    int id = 0;
    bool verified = false;
    int line = 0;  // the line it was moved to (the first with code at or after)
};

struct FrameInfo {
    int id = 0;
    std::string name;
    std::string file;  // source path from the line table; empty without one
    int line = 0;
    int32_t offset = 0;
};

struct VariableInfo {
    std::string name;
    std::string value;
    int reference = 0;  // > 0: has children
};

enum class StepKind { in, over, out };

class Debugger final : public DebugHook {
  public:
    Debugger(VmState& vm, DebugServices& services);
    ~Debugger() override;

    void set_frontend(DebugFrontend* frontend) { frontend_ = frontend; }

    // Replaces the breakpoints of the source file `file` (compared by its
    // last path part, without case).
    std::vector<BreakpointState> set_line_breakpoints(const std::string& file,
                                                      const std::vector<BreakpointSpec>& specs);
    // Replaces the breakpoints by script name and code offset.
    void set_offset_breakpoints(const std::vector<std::pair<std::string, int32_t>>& places);
    void stop_on_faults(bool fatal, bool warnings);
    void stop_on_entry() { entry_ = true; attach(); }

    bool is_stopped() const { return stopped_; }
    int stopped_thread() const { return stopped_ ? stop_slot_ + 1 : 0; }
    void resume();
    // Steps the stopped thread (or `thread`).
    void step(int thread, StepKind kind);
    void pause();
    // Forgets every breakpoint and step and lets the game run on.
    void detach();

    // Told of every script fault by the host.
    void fault(const ScriptFault& fault);

    std::vector<std::pair<int, std::string>> threads() const;
    std::vector<FrameInfo> stack(int thread);
    // Scopes of a frame: (name, reference).
    std::vector<std::pair<std::string, int>> scopes(int frame_id) const;
    std::vector<VariableInfo> variables(int reference);
    // The new value's display text, or nothing with `error` set.
    std::optional<std::string> set_variable(int reference, const std::string& name,
                                            const std::string& expression, std::string& error);
    // Evaluates against the context of `frame_id` (0: the stopped one).
    std::optional<std::string> evaluate(int frame_id, const std::string& expression,
                                        std::string& error);
    // Source lines around the stopped place ("  12  text"), for the terminal.
    std::string source_lines(int around, int count);

    // DebugHook.
    int run_step(VmState& vm, ScriptContext& ctx) override;
    void before_instruction(VmState& vm, ScriptContext& ctx, int32_t pc) override;

    struct Image;
    struct Evaluated;

  private:
    struct LineBreak {
        std::string file;  // lower-case last path part
        BreakpointSpec spec;
        int id = 0;
        int line = 0;  // resolved line
        int hits = 0;
    };
    Image* image_of(ScriptContext& ctx);
    void mark(Image& image);
    bool breakpoint_holds(ScriptContext& ctx, int index);
    void stop(const std::string& reason, ScriptContext& ctx, int32_t pc, const std::string& text);
    void attach();
    bool step_done(ScriptContext& ctx, const Image& image, int32_t pc) const;
    ScriptContext* context_of_frame(int frame_id, int* level) const;
    std::optional<Evaluated> eval_in(ScriptContext& ctx, const std::string& text, std::string& error);

    VmState& vm_;
    DebugServices& services_;
    DebugFrontend* frontend_ = nullptr;
    std::map<const uint8_t*, std::unique_ptr<Image>> images_;
    // The image each context slot ran last, so that a step finds its own
    // without a look-up in the map.
    std::array<std::pair<const uint8_t*, Image*>, 256> last_image_{};
    std::vector<LineBreak> line_breaks_;
    std::vector<std::pair<std::string, int32_t>> offset_breaks_;
    int next_id_ = 1;
    uint64_t generation_ = 1;  // moves on when breakpoints change
    bool stop_fatal_ = true;
    bool stop_warnings_ = false;
    bool entry_ = false;
    bool pause_ = false;
    // Stepping.
    bool stepping_ = false;
    StepKind step_kind_ = StepKind::in;
    int step_slot_ = -1;
    int32_t step_depth_ = 0;
    int32_t step_pc_ = 0;
    // The stop.
    bool stopped_ = false;
    int stop_slot_ = -1;
    int32_t stop_pc_ = 0;
};

}  // namespace tarv
