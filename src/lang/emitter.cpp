/*
 * Turns a parsed program into an object image: the code bytes, then a string pool, plus line-table
 * rows and the offsets of named labels. `run` drives it in a fixed order. It registers every named
 * label first, emits statements and expressions into `out_`, and appends the pooled strings. It
 * then patches the operands left as zeros in `fixups_`. Errors go into the shared `ParseState` and
 * emission carries on, so one pass can report many faults.
 */
#include "lang/emitter.h"

#include <map>
#include <string>

#include "lang/encoding.h"
#include "vm/command_set.h"
#include "vm/opcode_info.h"

namespace tarv::lang {
namespace {

// Checked once, after the pool is appended; offsets are later narrowed to `uint32_t` for rows and
// labels.
constexpr int64_t kMaxImage = 0x7FFFFFFF;

class Emitter {
  public:
    explicit Emitter(ParseState& state) : st_(state) {}

    // Labels are collected before any code so a goto to a later label resolves by name. Strings
    // get their offsets only after all code, so `resolve` must come last.
    EmitResult run(const Block& program) {
        collect_labels(program);
        block(program);
        // The string pool after all code.
        for (const std::string& s : pool_) {
            // `pool_offset_` follows `pool_` order, so a pool index from a fixup finds its offset
            // here. Each entry is a 2-byte little-endian length followed by the bytes, e.g. "hi"
            // becomes 02 00 68 69.
            pool_offset_.push_back(int64_t(out_.size()));
            put_le(s.size(), 2);
            out_.insert(out_.end(), s.begin(), s.end());
        }
        if (int64_t(out_.size()) > kMaxImage) error({}, "the image grows beyond 2 GiB");
        resolve();
        EmitResult r;
        r.image = std::move(out_);
        r.rows = std::move(rows_);
        // Labels that never received an offset are left out; `names_` is a sorted map, so the list
        // comes out ordered by name.
        for (const auto& [name, index] : names_) {
            if (labels_[size_t(index)].offset >= 0)
                r.labels.push_back({name, uint32_t(labels_[size_t(index)].offset)});
        }
        return r;
    }

  private:
    // `offset` stays -1 until `define`. `defined` is the first definition's position; it is used
    // both for the duplicate message and to pick which label statement sets the offset.
    struct Label {
        int64_t offset = -1;
        SourcePos defined;
    };
    // Operand bytes are written as zeros and overwritten in `resolve` once the target is known.
    struct Fixup {
        size_t at;      // operand position
        int size;       // operand bytes
        int label;      // label index, or -1 for a pooled string
        int pooled;     // pool index when label is -1
        SourcePos pos;
    };
    // Targets for `break` and `continue` in the innermost enclosing loop.
    struct Loop {
        int break_label;
        int continue_label;
    };

    void error(const SourcePos& pos, std::string text) {
        st_.errors.push_back({pos, std::move(text)});
    }

    // ------------------------------------------------------------ output
    void put(uint8_t b) {
        // A row is added only when a byte actually follows a `mark`, so statements that emit
        // nothing leave no row. A row already at this offset is replaced.
        if (row_pending_) {
            row_pending_ = false;
            if (!rows_.empty() && rows_.back().offset == out_.size()) rows_.pop_back();
            rows_.push_back({uint32_t(out_.size()), uint32_t(row_pos_.file), uint32_t(row_pos_.line)});
        }
        out_.push_back(b);
    }
    void put_le(uint64_t v, int size) {
        // Low byte first: v = 0x1234, size 2 gives 34 12. It goes through `put` so a pending row
        // attaches to the first byte.
        for (int i = 0; i < size; ++i) put(uint8_t(v >> (8 * i)));
    }
    // The code from here on came from `pos`'s line.
    void mark(const SourcePos& pos) {
        // Positions without a line or file start no row; their code stays under the previous row.
        if (pos.line <= 0 || pos.file < 0) return;
        row_pending_ = true;
        row_pos_ = pos;
    }
    int64_t here() const { return int64_t(out_.size()); }

    // ------------------------------------------------------------ labels
    void collect_labels(const Block& b) {
        // Recurses into every nested block, so a label defined anywhere is visible program-wide.
        // On a duplicate the first definition keeps its index.
        for (const Stmt& s : b) {
            if (s.kind == Stmt::Kind::Label) {
                auto [it, added] = names_.try_emplace(s.name, int(labels_.size()));
                if (added) {
                    labels_.push_back({-1, s.pos});
                } else {
                    const SourcePos& first = labels_[size_t(it->second)].defined;
                    error(s.pos, "label '" + s.name + "' is defined twice (first at line " +
                                     std::to_string(first.line) + ")");
                }
            }
            collect_labels(s.body);
            collect_labels(s.other);
            collect_labels(s.init);
            collect_labels(s.step);
        }
    }
    // Anonymous labels for if/while/for; they never enter `names_`, so they are not reported in
    // the result.
    int new_label() {
        labels_.push_back({});
        return int(labels_.size()) - 1;
    }
    void define(int label) { labels_[size_t(label)].offset = here(); }
    int named(const std::string& name, const SourcePos& pos) {
        auto it = names_.find(name);
        // The -1 returned here reaches `label_operand`, which then writes a zero operand and
        // records no fixup.
        if (it == names_.end()) {
            error(pos, "unknown label '" + name + "'");
            return -1;
        }
        return it->second;
    }

    // An instruction of `base`'s family whose operand is the label's offset,
    // at the width given (0: the compiler's choice).
    void label_operand(uint8_t base, int label, const SourcePos& pos, int width = 0) {
        // A target of -1 means a forward reference whose label is not yet defined.
        const int64_t target = label >= 0 ? labels_[size_t(label)].offset : 0;
        const bool known = label < 0 || target >= 0;
        // With a known target `label_width` chooses the width. A forward reference always gets 4
        // bytes because its final offset is unknown.
        if (width == 0) width = known ? label_width(target, here()) : 4;
        put(family_byte(base, width));
        if (known) {
            // Only an explicit width from `asm` can be too narrow here, e.g. width 1 with a target
            // of 300.
            if (width < 4 && target > (width == 1 ? 0xFF : 0xFFFF)) {
                error(pos, "label offset " + std::to_string(target) + " does not fit in " +
                               std::to_string(width * 8) + " bits");
            }
            put_le(uint64_t(target), width);
        } else {
            // The fixup records the operand position before the zero bytes reserve it.
            fixups_.push_back({out_.size(), width, label, -1, pos});
            put_le(0, width);
        }
    }

    void resolve() {
        for (const Fixup& f : fixups_) {
            const int64_t v =
                f.label >= 0 ? labels_[size_t(f.label)].offset : pool_offset_[size_t(f.pooled)];
            if (v < 0) continue;  // reported as unknown already
            // Same range check as `label_operand`, now for forward references whose width was
            // fixed by `asm`.
            if (f.size < 4 && v > (f.size == 1 ? 0xFF : 0xFFFF)) {
                error(f.pos, "label offset " + std::to_string(v) + " does not fit in " +
                                 std::to_string(f.size * 8) + " bits");
            }
            for (int i = 0; i < f.size; ++i) out_[f.at + size_t(i)] = uint8_t(uint64_t(v) >> (8 * i));
        }
    }

    // ------------------------------------------------------------ values
    void push_int(int64_t v) {
        // 0 to 4 take one byte, e.g. 3 becomes `kPushSmall + 3`; other values get the smallest
        // operand width.
        if (v >= 0 && v <= 4) {
            put(uint8_t(opcode::kPushSmall + v));
            return;
        }
        const int w = smallest_width(v);
        put(family_byte(opcode::kPushInt, w));
        put_le(uint64_t(v), w);
    }
    void command(int32_t id) {
        const int w = smallest_width(id);
        put(family_byte(opcode::kCommand, w));
        // The id goes through `uint32_t` so a negative id keeps its two's-complement low bytes.
        put_le(uint64_t(uint32_t(id)), w);
    }
    void op(int op) { put(uint8_t(opcode::kOperatorFirst + op)); }

    void expr(const Expr& e) {
        switch (e.kind) {
            case Expr::Kind::Int:
                push_int(e.value);
                break;
            case Expr::Kind::Real:
                put(opcode::kPushReal);
                put_le(e.bits, 4);
                break;
            case Expr::Kind::String: {
                // Equal strings share one pool entry; "a" used twice gives one entry and two
                // fixups with the same index.
                auto [it, added] = pool_index_.try_emplace(e.text, int(pool_.size()));
                if (added) pool_.push_back(e.text);
                put(opcode::kPushString);
                // String operands are always 4 bytes because pool offsets exist only after all
                // code is emitted.
                fixups_.push_back({out_.size(), 4, -1, it->second, e.pos});
                put_le(0, 4);
                break;
            }
            case Expr::Kind::Var:
                // The machine pops x first, so y goes below it.
                for (size_t i = e.args.size(); i-- > 0;) expr(e.args[i]);
                // The operand width follows the variable number, and the same width is used for
                // the opcode and the bytes.
                put(family_byte(opcode::kPushVariable, smallest_width(e.var)));
                put_le(uint64_t(e.var), smallest_width(e.var));
                break;
            case Expr::Kind::Label:
                label_operand(opcode::kPushLabel, named(e.text, e.pos), e.pos);
                break;
            case Expr::Kind::None:
                put(opcode::kPushNone);
                break;
            case Expr::Kind::Unary:
                expr(e.args[0]);
                op(e.op);
                break;
            case Expr::Kind::Binary:
                // Postfix order: left operand, right operand, then the operator.
                expr(e.args[0]);
                expr(e.args[1]);
                op(e.op);
                break;
            case Expr::Kind::Command:
                for (const Expr& a : e.args) expr(a);
                command(e.command);
                break;
            case Expr::Kind::Call:
                for (const Expr& a : e.args) expr(a);
                label_operand(opcode::kCall, named(e.text, e.pos), e.pos);
                break;
        }
    }

    // ------------------------------------------------------------ statements
    void block(const Block& b) {
        for (const Stmt& s : b) stmt(s);
    }

    // Jumps to `label` when the value left on the stack is the integer 0.
    void jump_unless(const Expr& cond, int label) {
        // Target first, then the condition, so the conditional goto finds the condition on top of
        // the label.
        label_operand(opcode::kPushLabel, label, cond.pos);
        expr(cond);
        put(opcode::kShortIfGoto);
    }
    void jump(int label, const SourcePos& pos) {
        label_operand(opcode::kPushLabel, label, pos);
        put(opcode::kShortGoto);
    }

    void stmt(const Stmt& s) {
        // Each statement starts a row at its first emitted byte.
        mark(s.pos);
        switch (s.kind) {
            case Stmt::Kind::Nothing:
                break;
            case Stmt::Kind::Expr:
            case Stmt::Kind::Push:
                for (const Expr& e : s.exprs) expr(e);
                break;
            case Stmt::Kind::Assign:
                // Target, then value, then the assignment operator.
                expr(s.exprs[0]);
                expr(s.exprs[1]);
                op(s.op);
                break;
            case Stmt::Kind::Step:
                expr(s.exprs[0]);
                op(s.op);
                break;
            case Stmt::Kind::Label:
                // Only the statement at the recorded first position defines the label, so a
                // duplicate definition cannot move its offset.
                if (auto it = names_.find(s.name); it != names_.end() &&
                                                  labels_[size_t(it->second)].defined.line == s.pos.line &&
                                                  labels_[size_t(it->second)].defined.file == s.pos.file &&
                                                  labels_[size_t(it->second)].defined.column == s.pos.column)
                    define(it->second);
                break;
            case Stmt::Kind::Goto: {
                const int l = named(s.name, s.pos);
                label_operand(opcode::kPushLabel, l, s.pos);
                put(opcode::kShortGoto);
                break;
            }
            case Stmt::Kind::IfGoto:
                label_operand(opcode::kPushLabel, named(s.name, s.pos), s.pos);
                expr(s.exprs[0]);
                // Same stack layout as `jump_unless`, but ends with the command rather than the
                // short opcode.
                command(command_id::kNifGoto);
                break;
            case Stmt::Kind::Unless:
                jump_unless(s.exprs[0], named(s.name, s.pos));
                break;
            case Stmt::Kind::If: {
                // Layout: jump to skip unless cond; body; with else: jump done, skip: else body,
                // done.
                const int skip = new_label();
                jump_unless(s.exprs[0], skip);
                block(s.body);
                if (s.has_else) {
                    const int done = new_label();
                    // The jump over the else part is attributed to the statement's end line.
                    mark(s.end_pos);
                    jump(done, s.end_pos);
                    define(skip);
                    block(s.other);
                    define(done);
                } else {
                    define(skip);
                }
                break;
            }
            case Stmt::Kind::While: {
                // Layout: top: jump to done unless cond; body; jump top; done. `continue` goes to
                // top, so the condition is tested again.
                const int top = new_label();
                const int done = new_label();
                define(top);
                jump_unless(s.exprs[0], done);
                loops_.push_back({done, top});
                block(s.body);
                loops_.pop_back();
                mark(s.end_pos);
                jump(top, s.end_pos);
                define(done);
                break;
            }
            case Stmt::Kind::For: {
                // Init runs once before `top`. `continue` goes to `next`, so the step still runs
                // before the condition is retested.
                block(s.init);
                const int top = new_label();
                const int done = new_label();
                const int next = new_label();
                define(top);
                mark(s.pos);
                jump_unless(s.exprs[0], done);
                loops_.push_back({done, next});
                block(s.body);
                loops_.pop_back();
                define(next);
                mark(s.end_pos);
                block(s.step);
                // The step's own statements set their own rows, so the back jump is marked again
                // with the end line.
                mark(s.end_pos);
                jump(top, s.end_pos);
                define(done);
                break;
            }
            case Stmt::Kind::Break:
            case Stmt::Kind::Continue:
                // Reported, and no jump is emitted.
                if (loops_.empty()) {
                    error(s.pos, std::string("'") +
                                     (s.kind == Stmt::Kind::Break ? "break" : "continue") +
                                     "' outside a loop");
                    break;
                }
                jump(s.kind == Stmt::Kind::Break ? loops_.back().break_label
                                                 : loops_.back().continue_label,
                     s.pos);
                break;
            case Stmt::Kind::Return:
                for (const Expr& e : s.exprs) expr(e);
                put(opcode::kShortReturn);
                break;
            case Stmt::Kind::Global:
                expr(s.exprs[0]);
                put(opcode::kShortGlobal);
                break;
            case Stmt::Kind::Asm:
                asm_instruction(s);
                break;
            case Stmt::Kind::AsmBytes:
                for (uint8_t b : s.bytes) put(b);
                break;
            case Stmt::Kind::AsmStr:
                // Same 2-byte length prefix as pool strings.
                put_le(s.bytes.size(), 2);
                for (uint8_t b : s.bytes) put(b);
                break;
            case Stmt::Kind::Block:
                block(s.body);
                break;
        }
    }

    void asm_instruction(const Stmt& s) {
        // The operand is written at the width `info.size` gives for this exact opcode.
        const OpcodeInfo& info = *opcode_info(uint8_t(s.op));
        switch (s.operand) {
            case Stmt::Operand::None:
                put(info.byte);
                break;
            case Stmt::Operand::Number:
                put(info.byte);
                put_le(uint64_t(s.exprs[0].value), info.size);
                break;
            case Stmt::Operand::Real:
                put(info.byte);
                put_le(s.exprs[0].bits, 4);
                break;
            case Stmt::Operand::LabelName: {
                // The high nibble is masked off, and `info.size` is passed as the width, so
                // `label_operand` rebuilds the same opcode and range-checks the label against it.
                const uint8_t base = uint8_t(info.byte & 0x0F);
                label_operand(base, named(s.exprs[0].text, s.exprs[0].pos), s.exprs[0].pos,
                              info.size);
                break;
            }
        }
    }

    ParseState& st_;
    std::vector<uint8_t> out_;
    std::vector<LineTable::Row> rows_;
    bool row_pending_ = false;
    SourcePos row_pos_;
    // Named labels take the first indexes (from `collect_labels`); anonymous ones follow as
    // statements are emitted.
    std::vector<Label> labels_;
    std::map<std::string, int> names_;
    std::vector<Fixup> fixups_;
    std::vector<std::string> pool_;
    std::map<std::string, int> pool_index_;
    // Filled in `run` as each pool string is written.
    std::vector<int64_t> pool_offset_;
    std::vector<Loop> loops_;
};

}  // namespace

// A fresh emitter per call; `state` is only appended to, with errors.
EmitResult emit_program(const Block& program, ParseState& state) {
    return Emitter(state).run(program);
}

}  // namespace tarv::lang
