/*
 * Runs the debugger's core: it decides, step by step, whether a script context must be watched
 * instruction by instruction, stops there for entry, pause, stepping, breakpoints or faults, and
 * answers the inspection requests made while stopped. Per code image it keeps a cached Image (line
 * table, statement starts, breakpoint and step maps) keyed by the code pointer. Each change to
 * breakpoints bumps generation_ and calls attach(), so every image is re-marked lazily on its next
 * image_of(). While stopped, stop() loops on the frontend's poll(), where requests for threads,
 * stack, variables, evaluation, stepping or resuming arrive. Expressions are parsed by the script
 * language parser and walked by Evaluator without running any code.
 */
#include "debug/debugger.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/sjis.h"
#include "lang/parser.h"
#include "vm/context.h"
#include "vm/interpreter.h"
#include "vm/opcode_info.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace tarv {

namespace {

// Keeps what follows the last slash or backslash and lowercases it byte by byte, so
// "Scripts\\Main.TXT" becomes "main.txt"; line breakpoints and line-table files are compared only
// in this form, ignoring case and folders.
std::string lower_base(std::string_view path) {
    const size_t cut = path.find_last_of("/\\");
    std::string base(cut == std::string_view::npos ? path : path.substr(cut + 1));
    for (char& c : base) c = char(std::tolower(static_cast<unsigned char>(c)));
    return base;
}

// Variable references: scopes below kArrayRefs, arrays above.
constexpr int kArrayRefs = 1 << 24;
// The kind is the remainder in scope_ref, so the three scopes of one frame take consecutive
// references.
enum ScopeKind { kLocals = 0, kGlobals = 1, kStack = 2 };
// frame_id * 4 + kind + 1: frame 257 gives 1029 for locals, 1030 for globals and 1031 for the
// stack; variables() and set_variable() undo it with (ref - 1) / 4 and (ref - 1) % 4.
int scope_ref(int frame_id, ScopeKind kind) { return frame_id * 4 + int(kind) + 1; }
// Store + 1 sits above bit 11 and the variable id in the low 11 bits, so ids must stay below 2048;
// globals (store -1) give kArrayRefs + id, and context 3, variable 12 gives kArrayRefs + (4 << 11
// | 12) = kArrayRefs + 8204.
int array_ref(int store, int32_t id) { return kArrayRefs + ((store + 1) << 11 | id); }

}  // namespace

// What the debugger keeps per object image: its script, line table, where
// statements start, where breakpoints sit, and which steps reach them.
struct Debugger::Image {
    // The context's name; it picks the line-table file and is matched exactly (no case folding)
    // against offset breakpoints.
    std::string script;
    // Left empty when the context has no name or the line-table file reads as empty text.
    std::optional<LineTable> table;
    // One entry per code offset plus one; 1 marks an offset where a line-table row begins, which
    // is the statement boundary for pausing and stepping.
    std::vector<uint8_t> row_start;  // per offset
    std::vector<int> breakpoint;     // per offset: line break index + 1, -1 offset break, 0
    // Filled lazily by run_step for the offset a step starts at, and cleared by mark() whenever
    // breakpoints change.
    std::vector<uint8_t> step;       // per step start: 0 unknown, 1 clean, 2 reaches one
    // Compared with Debugger::generation_; a mismatch makes image_of() call mark() before the
    // image is used.
    uint64_t generation = 0;
};

// An evaluated expression: an integer, a real, a string (record bytes) or none.
struct Debugger::Evaluated {
    // Labels read as VT_INT, constant strings as VT_STRING; s holds the raw Shift JIS bytes,
    // converted only when shown.
    int32_t type = VT_NONE;
    int32_t i = 0;
    float f = 0;
    std::string s;
};

namespace {

// Formats an evaluation result for the client: strings are turned from Shift JIS into UTF-8 and
// quoted, reals use "%g" (2.5f shows as "2.5").
std::string show(const Debugger::Evaluated& v) {
    char buf[64];
    switch (v.type) {
        case VT_INT: return std::to_string(v.i);
        case VT_REAL: std::snprintf(buf, sizeof buf, "%g", double(v.f)); return buf;
        case VT_STRING: return "\"" + utf8_from_sjis(v.s) + "\"";
        default: return "none";
    }
}

// Formats a live VM value; labels print as "@" and four hex digits (0x1A gives "@001A"), and
// references show their target.
std::string show_value(VmState& vm, const Value* v, int depth = 0) {
    if (!v) return "(unset)";
    char buf[64];
    switch (v->type) {
        case VT_INT: return std::to_string(v->i);
        case VT_REAL: std::snprintf(buf, sizeof buf, "%g", double(v->f)); return buf;
        case VT_STRING:
        case VT_CONST_STRING: return "\"" + utf8_from_sjis(string_text(vm, v)) + "\"";
        case VT_VARIABLE: return "v" + std::to_string(v->i);
        case VT_LABEL: std::snprintf(buf, sizeof buf, "@%04X", unsigned(v->i)); return buf;
        case VT_REFERENCE:
        case VT_REFERENCE_ALT: {
            const SlotRef r = vm.pool.ref(v);
            std::string text = "ref v" + std::to_string(r.id) + "[" + std::to_string(r.slot) + "]";
            // A reference that does not resolve shows only its "ref vN[k]" text; depth stops
            // following chains after four levels so a cycle cannot recurse forever.
            Value** slot = resolve_ref(vm, r);
            if (slot && depth < 4) text += " = " + show_value(vm, *slot, depth + 1);
            return text;
        }
        case VT_NONE: return "none";
        default: return "type " + std::to_string(v->type);
    }
}

}  // namespace


// Construction does not hook the VM; attach() does that once something needs watching.
Debugger::Debugger(VmState& vm, DebugServices& services) : vm_(vm), services_(services) {}

// Unhooks only if the VM still points here, so a VM holding another debugger is left alone.
Debugger::~Debugger() {
    if (vm_.debug == this) vm_.debug = nullptr;
}

// Hooks into the VM only while entry, pause, stepping or any breakpoint is active, and drops the
// per-slot clean_image record so run_step fills it again under the new settings.
void Debugger::attach() {
    clean_image.fill(nullptr);
    const bool watch = entry_ || pause_ || stepping_ || !line_breaks_.empty() ||
                       !offset_breaks_.empty();
    vm_.debug = watch ? this : nullptr;
}

// Looks first in a one-entry cache per context slot (own_index & 255), valid when both the code
// pointer and the generation match; else in images_ by code pointer, building the Image on first
// sight.
Debugger::Image* Debugger::image_of(ScriptContext& ctx) {
    const uint8_t* data = ctx.code.data;
    auto& last = last_image_[size_t(ctx.own_index) & 255];
    if (last.first == data && last.second->generation == generation_) return last.second;
    auto it = images_.find(data);
    if (it == images_.end()) {
        auto image = std::make_unique<Image>();
        image->script = ctx.name.value_or("");
        if (!image->script.empty()) {
            // The line table lives beside the object as obj\NAME.o.lines, read through the
            // services.
            const std::string text = services_.read_game_file("obj\\" + image->script + ".o.lines");
            if (!text.empty()) image->table = parse_line_table(text);
        }
        // Sized code size + 1 with negative sizes clamped to zero, so every offset from 0 to the
        // size itself is a valid index.
        image->row_start.assign(size_t(std::max(ctx.code.size, 0)) + 1, 0);
        if (image->table) {
            for (const LineTable::Row& row : image->table->rows) {
                // Rows pointing beyond the code are dropped rather than written out of bounds.
                if (row.offset < image->row_start.size()) image->row_start[row.offset] = 1;
            }
        }
        it = images_.emplace(data, std::move(image)).first;
    }
    Image& image = *it->second;
    // A stale image is re-marked here, which is why every breakpoint change only has to bump
    // generation_.
    if (image.generation != generation_) mark(image);
    // Refreshes the slot's fast-path entry so the next call for this context skips the map lookup.
    last = {data, &image};
    return &image;
}

// Rebuilds the breakpoint and step maps from scratch: offset breakpoints of this script write -1,
// then each line breakpoint b writes b + 1 at every row whose file base name and line match; a
// later breakpoint overwrites an earlier one at the same offset. Step entries go back to unknown,
// since a step that was clean may now reach a breakpoint.
void Debugger::mark(Image& image) {
    image.generation = generation_;
    image.breakpoint.assign(image.row_start.size(), 0);
    image.step.assign(image.row_start.size(), 0);
    for (const auto& [script, offset] : offset_breaks_) {
        if (script == image.script && offset >= 0 && size_t(offset) < image.breakpoint.size())
            image.breakpoint[size_t(offset)] = -1;
    }
    if (!image.table) return;
    const LineTable& t = image.table.value();
    for (size_t b = 0; b < line_breaks_.size(); ++b) {
        for (const LineTable::Row& row : t.rows) {
            if (row.file < t.files.size() && lower_base(t.files[row.file]) == line_breaks_[b].file &&
                int(row.line) == line_breaks_[b].line && row.offset < image.breakpoint.size()) {
                image.breakpoint[row.offset] = int(b) + 1;
            }
        }
    }
}

std::vector<BreakpointState> Debugger::set_line_breakpoints(
    const std::string& file, const std::vector<BreakpointSpec>& specs) {
    const std::string base = lower_base(file);
    // Removing entries shifts the indices the image maps hold, so the generation bump below is
    // required.
    std::erase_if(line_breaks_, [&](const LineBreak& b) { return b.file == base; });
    // The lines with code in this file, from every table known so far.
    std::vector<int> lines;
    // images_ only knows code already seen, so every live context is loaded first to let its line
    // table add lines.
    for (auto& slot : vm_.context_table) {
        if (slot && slot->code.data) image_of(*slot);
    }
    for (const auto& [data, image] : images_) {
        if (!image->table) continue;
        for (const LineTable::Row& row : image->table->rows) {
            if (row.file < image->table->files.size() &&
                lower_base(image->table->files[row.file]) == base)
                lines.push_back(int(row.line));
        }
    }
    // Sorted for lower_bound; duplicate lines from several tables do no harm.
    std::sort(lines.begin(), lines.end());
    std::vector<BreakpointState> out;
    for (const BreakpointSpec& spec : specs) {
        BreakpointState state;
        // Every call hands out fresh ids, even for lines that did not change.
        state.id = next_id_++;
        state.line = spec.line;
        const auto at = std::lower_bound(lines.begin(), lines.end(), spec.line);
        if (at != lines.end()) {
            state.line = *at;
            state.verified = true;
        }
        line_breaks_.push_back({base, spec, state.id, state.line, 0});
        out.push_back(state);
    }
    // Invalidates all images, whose maps refer to line_breaks_ by position.
    ++generation_;
    attach();
    return out;
}

// Replaces all offset breakpoints at once; each pair is a script name and a code offset.
void Debugger::set_offset_breakpoints(const std::vector<std::pair<std::string, int32_t>>& places) {
    offset_breaks_ = places;
    ++generation_;
    attach();
}

// Read only by fault(), which stops on fatal faults or warnings according to these flags.
void Debugger::stop_on_faults(bool fatal, bool warnings) {
    stop_fatal_ = fatal;
    stop_warnings_ = warnings;
}

// Chooses between run_step_watched, which checks before each instruction, and the plain
// tarv::run_step. Entry, pause and stepping in this context always watch; otherwise the cached
// step entry at pc decides, computed once by scanning forward from pc until the step's first
// command, call or unknown opcode and noting any breakpoint met on the way.
int Debugger::run_step(VmState& vm, ScriptContext& ctx) {
    bool watch = entry_ || pause_ || (stepping_ && ctx.own_index == step_slot_);
    if (!watch && ctx.code.data) {
        Image& image = *image_of(ctx);
        const int32_t pc = ctx.code.pc;
        if (pc >= 0 && size_t(pc) < image.step.size()) {
            uint8_t& known = image.step[size_t(pc)];
            if (!known) {
                // A step runs straight on to its first command or call: is
                // there a breakpoint on the way?
                known = 1;
                int32_t p = pc;
                // The scan stays inside the code; running off its end leaves the entry clean.
                while (p >= 0 && p < ctx.code.size) {
                    if (image.breakpoint[size_t(p)]) {
                        known = 2;
                        break;
                    }
                    const OpcodeInfo* info = opcode_info(ctx.code.data[p]);
                    // An unknown opcode ends the scan too, since its size cannot be known to move
                    // on.
                    if (!info || info->kind == OperandKind::Command || info->command >= 0 ||
                        ctx.code.data[p] == opcode::kCall ||
                        ctx.code.data[p] == opcode::kCall + opcode::kWidth16 ||
                        ctx.code.data[p] == opcode::kCall + opcode::kWidth8)
                        break;
                    // Moves over the opcode byte and its operands.
                    p += 1 + info->size;
                }
            }
            // A breakpoint on the stopping instruction itself counts, because the map is checked
            // before the break.
            watch = known == 2;
            // Records this slot's code and step table only when no mode forces watching; attach()
            // follows every generation bump and clears clean_image before mark() can reallocate
            // step.
            if (!pause_ && !entry_ && !(stepping_ && ctx.own_index == step_slot_)) {
                const size_t slot = size_t(ctx.own_index) & 255;
                clean_image[slot] = ctx.code.data;
                clean[slot] = image.step.data();
            }
        }
    }
    return watch ? run_step_watched(vm, ctx) : tarv::run_step(vm, ctx);
}

// A step ends on a statement boundary: a line-table row start, or without a table the offset the
// current step began at. The exact starting place at the starting depth never counts. Stepping
// over from depth 2 ignores boundaries at depth 3 and stops at the next one at depth 2 or less;
// stepping out needs depth 1 or less.
bool Debugger::step_done(ScriptContext& ctx, const Image& image, int32_t pc) const {
    const bool boundary = image.table ? image.row_start[size_t(pc)] != 0 : pc == ctx.code.pc;
    if (!boundary) return false;
    if (ctx.depth == step_depth_ && pc == step_pc_) return false;
    switch (step_kind_) {
        case StepKind::in: return true;
        case StepKind::over: return ctx.depth <= step_depth_;
        case StepKind::out: return ctx.depth < step_depth_;
    }
    return false;
}

// Checks in a fixed order, entry (once only), pause, step end, breakpoint, and returns after the
// first stop, so one instruction stops at most once. Offsets outside the image are ignored.
void Debugger::before_instruction(VmState&, ScriptContext& ctx, int32_t pc) {
    Image& image = *image_of(ctx);
    if (pc < 0 || size_t(pc) >= image.row_start.size()) return;
    if (entry_) {
        entry_ = false;
        return stop("entry", ctx, pc, {});
    }
    // With a line table, a pause waits for a statement boundary; without one it stops at once.
    if (pause_ && (!image.table || image.row_start[size_t(pc)])) {
        return stop("pause", ctx, pc, {});
    }
    if (stepping_ && ctx.own_index == step_slot_ && step_done(ctx, image, pc)) {
        return stop("step", ctx, pc, {});
    }
    const int b = image.breakpoint[size_t(pc)];
    // -1 is an offset breakpoint and always stops; a positive value names line breakpoint b - 1,
    // whose condition and hit count decide.
    if (b == -1 || (b > 0 && breakpoint_holds(ctx, b - 1))) stop("breakpoint", ctx, pc, {});
}

// A condition must give a nonzero integer to pass; zero, a real or a string skips the stop without
// counting a hit. Only passing arrivals raise hits, and then the hit text is split into leading
// operator characters (spaces dropped) and a number. "%3" stops on hits 3, 6, 9; ">= 5" from the
// fifth on; "4" or "== 4" only on the fourth.
bool Debugger::breakpoint_holds(ScriptContext& ctx, int index) {
    LineBreak& b = line_breaks_[size_t(index)];
    if (!b.spec.condition.empty()) {
        std::string error;
        const auto v = eval_in(ctx, b.spec.condition, error);
        // A condition that cannot be evaluated stops, so the maker sees why.
        if (v && !(v->type == VT_INT && v->i != 0)) return false;
    }
    ++b.hits;
    if (b.spec.hit.empty()) return true;
    std::string h = b.spec.hit;
    std::string op;
    while (!h.empty() && std::strchr("<>=%! ", h.front())) {
        if (h.front() != ' ') op += h.front();
        h.erase(0, 1);
    }
    const int n = std::atoi(h.c_str());
    if (op == "%") return n > 0 && b.hits % n == 0;
    if (op == ">=") return b.hits >= n;
    if (op == ">") return b.hits > n;
    if (op == "<") return b.hits < n;
    if (op == "<=") return b.hits <= n;
    return b.hits == n;  // "N" and "== N"
}

// Blocks inside the running instruction: it records where the stop happened, holds the game clock,
// reports the stop with thread id own_index + 1, then polls the frontend every 10 ms and idles
// until a handled request calls resume() or the quit flag is set. Without a frontend it returns at
// once.
void Debugger::stop(const std::string& reason, ScriptContext& ctx, int32_t pc,
                    const std::string& text) {
    stopped_ = true;
    stop_slot_ = ctx.own_index;
    stop_pc_ = pc;
    // Clearing stepping and pause before polling lets a step or pause request handled during the
    // wait set fresh state that outlives this stop.
    stepping_ = false;
    pause_ = false;
    services_.hold_clock(true);
    if (frontend_) frontend_->stopped({reason, ctx.own_index + 1, text});
    while (stopped_ && !*vm_.quit_flag) {
        if (frontend_) {
            frontend_->poll(10);
        } else {
            stopped_ = false;
        }
        if (stopped_) services_.idle();
    }
    stopped_ = false;
    services_.hold_clock(false);
    // Re-hooks according to the modes the stop's requests left, which may unhook the VM when
    // nothing is watched.
    attach();
}

// Only clears the flag; the waiting loop in stop() sees it after its current poll.
void Debugger::resume() {
    stopped_ = false;
}

// Thread ids are slot + 1, and zero or less means the stopped context; an empty or invalid slot
// just resumes. The step remembers its depth and starting pc, which step_done() uses to skip the
// starting instruction.
void Debugger::step(int thread, StepKind kind) {
    const int slot = thread > 0 ? thread - 1 : stop_slot_;
    if (slot < 0 || slot >= kContextSlots || !vm_.context_table[size_t(slot)]) return resume();
    const ScriptContext& ctx = *vm_.context_table[size_t(slot)];
    stepping_ = true;
    step_kind_ = kind;
    step_slot_ = slot;
    step_depth_ = ctx.depth;
    step_pc_ = slot == stop_slot_ && stopped_ ? stop_pc_ : ctx.code.pc;
    attach();
    resume();
}

// Drops every breakpoint and mode, so attach() unhooks the VM, and lets a stopped game run on.
void Debugger::detach() {
    line_breaks_.clear();
    offset_breaks_.clear();
    ++generation_;
    stepping_ = entry_ = pause_ = false;
    stop_fatal_ = stop_warnings_ = false;
    attach();
    resume();
}

// Takes effect at the next statement boundary of whichever context runs watched first.
void Debugger::pause() {
    pause_ = true;
    attach();
}

// Ignored while already stopped, so a fault raised during evaluation cannot nest a second stop,
// and when that kind of fault is not enabled. The text reads "place: symptom (file:line, offset
// 001A)", or names the script when no line-table row covers the offset.
void Debugger::fault(const ScriptFault& fault) {
    if (stopped_ || !(fault.fatal ? stop_fatal_ : stop_warnings_)) return;
    // stop() needs a mutable context, while the fault carries a const one.
    auto& ctx = const_cast<ScriptContext&>(fault.ctx);
    // The instruction that failed, where the machine names it; else its
    // position, which is where the step began.
    const int32_t pc = fault.at >= 0 ? fault.at : ctx.code.pc;
    std::string text = utf8_from_sjis(fault.symptom);
    if (!fault.place.empty()) text = utf8_from_sjis(fault.place) + ": " + text;
    char offset[16];
    std::snprintf(offset, sizeof offset, "%04X", unsigned(pc));
    std::string where = "offset " + std::string(offset);
    if (ctx.code.data) {
        const Image& image = *image_of(ctx);
        const LineTable::Row* row = image.table ? image.table->row_at(uint32_t(pc)) : nullptr;
        where = row ? image.table->place(*row) + ", " + where
                    : "script '" + utf8_from_sjis(image.script) + "', " + where;
    }
    // The fatal stop comes before the game is told to end, so the maker can
    // still look at everything.
    stop("exception", ctx, pc, text + " (" + where + ")");
}

// One thread per occupied context slot, id slot + 1, named like "context 3 (name)".
std::vector<std::pair<int, std::string>> Debugger::threads() const {
    std::vector<std::pair<int, std::string>> out;
    for (int slot = 0; slot < kContextSlots; ++slot) {
        const auto& ctx = vm_.context_table[size_t(slot)];
        if (!ctx) continue;
        out.emplace_back(slot + 1, "context " + std::to_string(slot) + " (" +
                                       utf8_from_sjis(ctx->name.value_or("?")) + ")");
    }
    return out;
}

// Reverses stack()'s ids, slot * 256 + level + 1: frame 515 is slot 2, level 2. Ids of zero or
// less mean the stopped context at level 0.
ScriptContext* Debugger::context_of_frame(int frame_id, int* level) const {
    const int slot = frame_id > 0 ? (frame_id - 1) / 256 : stop_slot_;
    if (level) *level = frame_id > 0 ? (frame_id - 1) % 256 : 0;
    if (slot < 0 || slot >= kContextSlots) return nullptr;
    return vm_.context_table[size_t(slot)].get();
}

// Level 0 is the innermost frame, at the stop offset when this is the stopped context, else at its
// pc. Levels are capped at 256 because each slot owns only 256 frame ids.
std::vector<FrameInfo> Debugger::stack(int thread) {
    std::vector<FrameInfo> out;
    const int slot = thread - 1;
    if (slot < 0 || slot >= kContextSlots || !vm_.context_table[size_t(slot)]) return out;
    ScriptContext& ctx = *vm_.context_table[size_t(slot)];
    if (!ctx.code.data) return out;
    Image& image = *image_of(ctx);
    for (int level = 0; level <= ctx.depth && level < 256; ++level) {
        FrameInfo f;
        f.id = slot * 256 + level + 1;
        if (level == 0) {
            f.offset = stopped_ && slot == stop_slot_ ? stop_pc_ : ctx.code.pc;
        } else {
            // The caller stands at its call, just before the return offset.
            f.offset = ctx.returns[size_t(ctx.depth - level)] - 1;
        }
        std::string where = image.script;
        if (image.table) {
            const LineTable& t = *image.table;
            if (const LineTable::Row* row = t.row_at(uint32_t(f.offset))) {
                if (row->file < t.files.size()) f.file = services_.locate_source(t.files[row->file]);
                f.line = int(row->line);
            }
            // The label the code stands under names the subroutine.
            const LineTable::Name* best = nullptr;
            // The label with the greatest value not beyond the offset wins.
            for (const LineTable::Name& l : t.labels) {
                if (l.value <= uint32_t(f.offset) && (!best || l.value > best->value)) best = &l;
            }
            if (best) where += ": " + best->name;
        }
        char at[16];
        std::snprintf(at, sizeof at, " @%04X", unsigned(f.offset));
        // Names read like "script: label @001A".
        f.name = utf8_from_sjis(where) + at;
        out.push_back(std::move(f));
    }
    return out;
}

// Each frame offers three references, decoded again by variables().
std::vector<std::pair<std::string, int>> Debugger::scopes(int frame_id) const {
    return {{"Locals", scope_ref(frame_id, kLocals)},
            {"Globals", scope_ref(frame_id, kGlobals)},
            {"Stack", scope_ref(frame_id, kStack)}};
}

namespace {

// The name the line table gives variable `id`, or "vID".
std::string var_name(const Debugger::Image* image, int32_t id);

}  // namespace

// Array references list elements, two-dimensional ones as [x, y] with x = k % width and y = k /
// width (width 3, k = 7 gives [1, 2]), at most 10000. Scope references list the stack from the
// frame base at level 0 (the whole stack for outer levels) or every existing variable id, giving
// arrays a child reference.
std::vector<VariableInfo> Debugger::variables(int reference) {
    std::vector<VariableInfo> out;
    if (reference >= kArrayRefs) {
        const int key = reference - kArrayRefs;
        const int store = (key >> 11) - 1;
        const int32_t id = key & 2047;
        VarStore* vs = store < 0 ? &vm_.global_store
                                 : (store < kContextSlots && vm_.context_table[size_t(store)]
                                        ? &vm_.context_table[size_t(store)]->locals
                                        : nullptr);
        VarBody* body = vs ? vs->find(id) : nullptr;
        if (!body) return out;
        // dim1 is 0 for a scalar, positive for a one-dimensional length, and negative for a grid
        // -dim1 wide and dim2 high.
        const int width = body->dim1 < 0 ? -body->dim1 : 0;
        for (size_t k = 0; k < body->slots.size() && k < 10000; ++k) {
            std::string name = width ? "[" + std::to_string(int(k) % width) + ", " +
                                           std::to_string(int(k) / width) + "]"
                                     : "[" + std::to_string(k) + "]";
            out.push_back({name, show_value(vm_, body->slots[k]), 0});
        }
        return out;
    }
    const int frame_id = (reference - 1) / 4;
    const auto kind = ScopeKind((reference - 1) % 4);
    int level = 0;
    ScriptContext* ctx = context_of_frame(frame_id, &level);
    if (!ctx) return out;
    const Image* image = ctx->code.data ? image_of(*ctx) : nullptr;
    if (kind == kStack) {
        const int32_t base = level == 0 ? ctx->frame_base() : 0;
        for (int32_t k = base; k < ctx->sp; ++k) {
            out.push_back({"#" + std::to_string(k - base), show_value(vm_, ctx->stack[size_t(k)]), 0});
        }
        return out;
    }
    VarStore& vs = kind == kLocals ? ctx->locals : vm_.global_store;
    // -1 stands for the global store, matching the store < 0 case when an array reference is
    // decoded.
    const int store = kind == kLocals ? ctx->own_index : -1;
    for (int32_t id = 0; id < kVarIds; ++id) {
        VarBody* body = vs.find(id);
        if (!body) continue;
        VariableInfo v;
        v.name = var_name(image, id);
        if (body->dim1 == 0) {
            v.value = show_value(vm_, body->slots[0]);
        } else {
            v.value = body->dim1 > 0 ? "array[" + std::to_string(body->dim1) + "]"
                                     : "array[" + std::to_string(-body->dim1) + " x " +
                                           std::to_string(body->dim2) + "]";
            v.reference = array_ref(store, id);
        }
        out.push_back(std::move(v));
    }
    return out;
}

namespace {

// Produces "name (v12)" when the line table names the id; set_variable() reads the number back out
// of this form.
std::string var_name(const Debugger::Image* image, int32_t id) {
    const std::string number = "v" + std::to_string(id);
    if (image && image->table) {
        for (const LineTable::Name& n : image->table->vars) {
            if (n.value == uint32_t(id)) return n.name + " (" + number + ")";
        }
    }
    return number;
}

// Builds a fresh pool cell for an evaluated value; a none value gets a plain cell set to VT_NONE.
// A null result is reported by set_variable() as an exhausted pool.
Value* make_value(VmState& vm, const Debugger::Evaluated& v) {
    switch (v.type) {
        case VT_INT: return make_int(vm, v.i);
        case VT_REAL: return make_real(vm, v.f);
        case VT_STRING: return make_string(vm, v.s);
        default: {
            Value* cell = pool_alloc(vm);
            if (cell) {
                cell->type = VT_NONE;
                cell->i = 0;
            }
            return cell;
        }
    }
}

}  // namespace

// Finds the slot first: array elements by "[k]" or "[x, y]", scope variables by "name (vN)", "vN"
// or a name declared in the line table; only scalars in the locals or globals scopes can be set.
// The expression is then evaluated in that context, a new cell replaces the old one, and the shown
// value is returned.
std::optional<std::string> Debugger::set_variable(int reference, const std::string& name,
                                                  const std::string& expression,
                                                  std::string& error) {
    ScriptContext* ctx = nullptr;
    VarStore* vs = nullptr;
    Value** slot = nullptr;
    if (reference >= kArrayRefs) {
        const int key = reference - kArrayRefs;
        const int store = (key >> 11) - 1;
        const int32_t id = key & 2047;
        // Elements of global arrays are evaluated in the stopped context.
        ctx = store >= 0 && store < kContextSlots ? vm_.context_table[size_t(store)].get()
                                                  : context_of_frame(0, nullptr);
        vs = store < 0 ? &vm_.global_store : (ctx ? &ctx->locals : nullptr);
        VarBody* body = vs ? vs->find(id) : nullptr;
        if (body) {
            const int width = body->dim1 < 0 ? -body->dim1 : 0;
            int x = 0, y = 0;
            // "[4]" matches one number and picks slot 4; "[1, 2]" in a grid 3 wide picks 2 * 3 + 1
            // = 7.
            const int got = std::sscanf(name.c_str(), "[%d, %d]", &x, &y);
            const long k = width && got == 2 ? long(y) * width + x : long(x);
            if (got >= 1 && k >= 0 && size_t(k) < body->slots.size()) slot = &body->slots[size_t(k)];
        }
    } else {
        const int frame_id = (reference - 1) / 4;
        const auto kind = ScopeKind((reference - 1) % 4);
        ctx = context_of_frame(frame_id, nullptr);
        if (ctx && kind != kStack) {
            vs = kind == kLocals ? &ctx->locals : &vm_.global_store;
            // "name (v12)", "v12" or a declared name.
            int32_t id = -1;
            if (const size_t v = name.rfind("(v"); v != std::string::npos) {
                // rfind takes the id after the last "(v", so a declared name containing "(v" still
                // yields the trailing number.
                id = std::atoi(name.c_str() + v + 2);
            } else if (name.size() > 1 && name[0] == 'v' && std::isdigit(static_cast<unsigned char>(name[1]))) {
                id = std::atoi(name.c_str() + 1);
            } else if (const Image* image = ctx->code.data ? image_of(*ctx) : nullptr;
                       image && image->table) {
                for (const LineTable::Name& n : image->table->vars) {
                    // When several declared names are equal, the last one listed wins.
                    if (n.name == name) id = int32_t(n.value);
                }
            }
            VarBody* body = vs->find(id);
            if (body && body->dim1 == 0) slot = &body->slots[0];
        }
    }
    if (!slot || !ctx) {
        error = "no such variable";
        return std::nullopt;
    }
    // Evaluating before touching the slot leaves the variable unchanged when the expression fails.
    const auto value = eval_in(*ctx, expression, error);
    if (!value) return std::nullopt;
    Value* cell = make_value(vm_, *value);
    if (!cell) {
        error = "the value pool is exhausted";
        return std::nullopt;
    }
    // The old value is released only once the new cell exists, so a full pool keeps the old value.
    pool_release(vm_, *slot);
    *slot = cell;
    ++vm_.var_generation;
    return show(*value);
}

namespace {

// Walks a parsed expression tree over the current values without running script code; any failure
// sets error and returns nullopt, which every caller passes straight up.
struct Evaluator {
    VmState& vm;
    ScriptContext& ctx;
    std::string& error;

    using V = Debugger::Evaluated;

    // Follows references to their target; a missing value reads as none, labels as integers and
    // constant strings as strings, and any other type as none.
    std::optional<V> read(const Value* v) {
        V out;
        if (!v) return out;
        if (v->type == VT_REFERENCE || v->type == VT_REFERENCE_ALT) {
            Value** slot = resolve_ref(vm, vm.pool.ref(v));
            return read(slot ? *slot : nullptr);
        }
        out.type = v->type == VT_CONST_STRING ? VT_STRING : v->type;
        if (out.type == VT_INT || out.type == VT_LABEL) {
            out.type = VT_INT;
            out.i = v->i;
        } else if (out.type == VT_REAL) {
            out.f = v->f;
        } else if (out.type == VT_STRING) {
            out.s = std::string(string_text(vm, v));
        } else {
            out.type = VT_NONE;
        }
        return out;
    }

    std::optional<V> run(const lang::Expr& e) {
        V out;
        switch (e.kind) {
            case lang::Expr::Kind::Int: out.type = VT_INT; out.i = int32_t(e.value); return out;
            case lang::Expr::Kind::Real:
                out.type = VT_REAL;
                std::memcpy(&out.f, &e.bits, 4);
                return out;
            case lang::Expr::Kind::String: out.type = VT_STRING; out.s = e.text; return out;
            case lang::Expr::Kind::None: return out;
            // Looks in the context's locals before the globals; the index count must fit the
            // shape, one for a row, x then y for a grid, none for a scalar. In a grid 4 wide and 3
            // high, [2, 1] reads slot 1 * 4 + 2 = 6.
            case lang::Expr::Kind::Var: {
                VarBody* body = ctx.locals.find(e.var);
                if (!body) body = vm.global_store.find(e.var);
                if (!body) {
                    error = "v" + std::to_string(e.var) + " does not exist";
                    return std::nullopt;
                }
                std::vector<int32_t> index;
                for (const lang::Expr& a : e.args) {
                    auto k = run(a);
                    if (!k) return std::nullopt;
                    if (k->type != VT_INT) return fail("an index must be an integer");
                    index.push_back(k->i);
                }
                long slot = 0;
                if (body->dim1 > 0 && index.size() == 1) {
                    slot = index[0];
                    if (slot < 0 || slot >= body->dim1) return fail("index out of range");
                } else if (body->dim1 < 0 && index.size() == 2) {
                    const long w = -body->dim1;
                    if (index[0] < 0 || index[0] >= w || index[1] < 0 || index[1] >= body->dim2)
                        return fail("index out of range");
                    slot = long(index[1]) * w + index[0];
                } else if (!(body->dim1 == 0 && index.empty())) {
                    return fail("wrong number of indices");
                }
                return read(body->slots[size_t(slot)]);
            }
            case lang::Expr::Kind::Unary: {
                auto a = run(e.args[0]);
                if (!a) return std::nullopt;
                // Negating through unsigned wraps, so the smallest integer stays itself instead of
                // overflowing.
                if (a->type == VT_INT) a->i = int32_t(0u - uint32_t(a->i));
                else if (a->type == VT_REAL) a->f = -a->f;
                else return fail("cannot negate that");
                return a;
            }
            case lang::Expr::Kind::Binary: {
                auto a = run(e.args[0]);
                if (!a) return std::nullopt;
                auto b = run(e.args[1]);
                if (!b) return std::nullopt;
                return binary(e.op, *a, *b);
            }
            default: return fail("commands, calls and labels are not run here");
        }
    }

    std::optional<V> fail(const char* text) {
        error = text;
        return std::nullopt;
    }

    // Truncates to 32 bits, so integer results wrap like the VM's integers.
    static V integer(int64_t v) {
        V out;
        out.type = VT_INT;
        out.i = int32_t(v);
        return out;
    }

    // Two strings support + (concatenation) and byte-wise comparisons. Two integers compute in 64
    // bits and truncate, so 2147483647 + 1 gives -2147483648; shifts use only the low five bits of
    // the count; % and integer division truncate toward zero (-7 % 2 is -1). Any other number
    // pair, and / even between integers, uses reals: 7 / 2 gives 3.5, and comparisons still give
    // integers 0 or 1.
    std::optional<V> binary(int op, const V& a, const V& b) {
        if (a.type == VT_STRING && b.type == VT_STRING) {
            const int c = a.s.compare(b.s);
            switch (op) {
                case kOpAdd: { V s = a; s.s += b.s; return s; }
                case kOpEq: return integer(c == 0);
                case kOpNe: return integer(c != 0);
                case kOpLt: return integer(c < 0);
                case kOpGt: return integer(c > 0);
                case kOpLe: return integer(c <= 0);
                case kOpGe: return integer(c >= 0);
                default: return fail("not an operator for strings");
            }
        }
        // Plain division is left to the real branch below, so it never truncates.
        if (a.type == VT_INT && b.type == VT_INT && op != kOpDiv) {
            const int64_t x = a.i, y = b.i;
            switch (op) {
                case kOpAdd: return integer(x + y);
                case kOpSub: return integer(x - y);
                case kOpMul: return integer(x * y);
                case kOpMod: if (y == 0) return fail("division by zero"); return integer(x % y);
                case kOpIntDiv: if (y == 0) return fail("division by zero"); return integer(x / y);
                case kOpEq: return integer(x == y);
                case kOpNe: return integer(x != y);
                case kOpLt: return integer(x < y);
                case kOpGt: return integer(x > y);
                case kOpLe: return integer(x <= y);
                case kOpGe: return integer(x >= y);
                case kOpAnd: return integer(x & y);
                case kOpOr: return integer(x | y);
                case kOpXor: return integer(x ^ y);
                case kOpLogicalAnd: return integer(x != 0 && y != 0);
                case kOpLogicalOr: return integer(x != 0 || y != 0);
                case kOpShl: return integer(int32_t(uint32_t(x) << (y & 31)));
                // The right shift is arithmetic and keeps the sign.
                case kOpShr: return integer(int32_t(x) >> (y & 31));
                default: return fail("not an operator for integers");
            }
        }
        const bool numbers = (a.type == VT_INT || a.type == VT_REAL) &&
                             (b.type == VT_INT || b.type == VT_REAL);
        if (!numbers) return fail("the operands' types do not go together");
        const double x = a.type == VT_INT ? a.i : a.f;
        const double y = b.type == VT_INT ? b.i : b.f;
        V r;
        r.type = VT_REAL;
        switch (op) {
            case kOpAdd: r.f = float(x + y); return r;
            case kOpSub: r.f = float(x - y); return r;
            case kOpMul: r.f = float(x * y); return r;
            case kOpDiv: if (y == 0) return fail("division by zero"); r.f = float(x / y); return r;
            case kOpEq: return integer(x == y);
            case kOpNe: return integer(x != y);
            case kOpLt: return integer(x < y);
            case kOpGt: return integer(x > y);
            case kOpLe: return integer(x <= y);
            case kOpGe: return integer(x >= y);
            default: return fail("not an operator for reals");
        }
    }
};

}  // namespace

// Wraps the text as a push statement, "hp > 3" becoming "push (hp > 3);", parses it from an
// in-memory loader with the line table's variable names preloaded, and accepts only one push of
// one expression. The first parse error becomes the message.
std::optional<Debugger::Evaluated> Debugger::eval_in(ScriptContext& ctx, const std::string& text,
                                                     std::string& error) {
    lang::ParseState state;
    const std::string source = "push (" + text + ");\n";
    state.load = [&](const std::string&) { return std::optional<std::string>(source); };
    if (ctx.code.data) {
        if (const Image* image = image_of(ctx); image && image->table) {
            for (const LineTable::Name& n : image->table->vars) state.vars[n.name] = int32_t(n.value);
        }
    }
    lang::Block block;
    lang::parse_file(state, "expression", block);
    if (!state.errors.empty()) {
        error = state.errors.front().text;
        return std::nullopt;
    }
    if (block.size() != 1 || block[0].kind != lang::Stmt::Kind::Push || block[0].exprs.size() != 1) {
        error = "not one expression";
        return std::nullopt;
    }
    return Evaluator{vm_, ctx, error}.run(block[0].exprs[0]);
}

// The frame's level is not used, so every frame of one context sees the same locals; frame 0 means
// the stopped context.
std::optional<std::string> Debugger::evaluate(int frame_id, const std::string& expression,
                                              std::string& error) {
    ScriptContext* ctx = context_of_frame(frame_id, nullptr);
    if (!ctx) {
        error = "no context to evaluate in";
        return std::nullopt;
    }
    const auto v = eval_in(*ctx, expression, error);
    if (!v) return std::nullopt;
    return show(*v);
}

std::string Debugger::source_lines(int around, int count) {
    ScriptContext* ctx = context_of_frame(0, nullptr);
    if (!ctx || !ctx->code.data) return {};
    Image& image = *image_of(*ctx);
    if (!image.table) return "(no line table)\n";
    const LineTable::Row* row = image.table->row_at(uint32_t(stop_pc_));
    if (!row || row->file >= image.table->files.size()) return {};
    const std::string text = services_.read_game_file(image.table->files[row->file]);
    const int center = around > 0 ? around : int(row->line);
    std::string out;
    int line = 1;
    size_t at = 0;
    // Using <= keeps a last line that has no newline; reaching the end of the text breaks out.
    while (at <= text.size()) {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos) eol = text.size();
        if (line >= center - count / 2 && line < center - count / 2 + count) {
            char head[24];
            std::snprintf(head, sizeof head, "%c%5d  ", line == int(row->line) ? '>' : ' ', line);
            out += head + text.substr(at, eol - at) + "\n";
        }
        if (eol == text.size()) break;
        at = eol + 1;
        ++line;
    }
    return out;
}

}  // namespace tarv
