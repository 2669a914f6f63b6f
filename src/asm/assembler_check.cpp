#include "asm/assembler_check.h"

#include <algorithm>
#include <compare>
#include <string>
#include <string_view>

#include "vm/command_set.h"
#include "vm/opcode_info.h"

namespace tarv {
namespace {

// One value the check knows to be on the stack.
struct Entry {
    StackValue kind = StackValue::Plain;
    int label = -1;  // a label pushed for a jump the check follows
    auto operator<=>(const Entry&) const = default;
};

// One way the stack can stand at a point of the code.
struct Variant {
    bool open = false;           // unknown values lie below the entries
    std::vector<Entry> entries;  // bottom first
    int suspect = -1;            // a command that took values pushed before its line
    // Spelled out: some C++ libraries give std::vector no three-way comparison.
    bool operator==(const Variant&) const = default;
    bool operator<(const Variant& o) const {
        if (open != o.open) return open < o.open;
        if (entries != o.entries)
            return std::lexicographical_compare(entries.begin(), entries.end(), o.entries.begin(),
                                                o.entries.end());
        return suspect < o.suspect;
    }
};

// Every way the stack can stand at a point; empty where the code is not
// reached. Kept sorted and unique.
using State = std::vector<Variant>;

constexpr size_t kMaxVariants = 16;
constexpr size_t kMaxEntries = 48;  // a loop that keeps pushing
constexpr int kMaxPasses = 40;
constexpr int kMaxIndexDepth = 6;  // indices that are array elements themselves
constexpr int kBelow = 1 << 20;    // reading reached the unknown values below

const Variant kTop{true, {}, -1};

enum class Read : uint8_t { Value, Index, Body, Slot };

Read read_mode(char kind) {
    return kind == 'b' ? Read::Body : kind == 'l' ? Read::Slot : Read::Value;
}

// What one instruction does to the stack: the arguments it reads (kinds in
// push order, as the command rows write them), what it leaves and where
// the code goes on.
struct Effect {
    std::string_view reads;
    int result = 0;         // 0 nothing, 1 one value, 2 one value or nothing
    bool jump = false;      // the first argument is a jump target
    bool falls = true;      // the next instruction runs after it
    bool computes = false;  // an operator: a label it takes makes a computed target
};

// The positions (entries taken from the top) after reading one argument
// from position `used`. Reading a variable takes the indices of an array
// element too, one or two, which only the running machine knows.
void read_one(const Variant& v, int used, Read mode, std::vector<int>& out, int depth) {
    const int size = int(v.entries.size());
    if (used >= kBelow || used >= size) {
        if (used >= kBelow || v.open) out.push_back(kBelow);
        return;
    }
    const Entry& e = v.entries[size_t(size - 1 - used)];
    if (mode == Read::Index && (e.kind == StackValue::Label || e.kind == StackValue::None)) return;
    out.push_back(used + 1);
    if (mode == Read::Body || e.kind != StackValue::Variable) return;
    if (depth >= kMaxIndexDepth) {
        out.push_back(kBelow);
        return;
    }
    std::vector<int> one;
    read_one(v, used + 1, Read::Index, one, depth + 1);
    for (int p : one) {
        out.push_back(p);
        read_one(v, p, Read::Index, out, depth + 1);
    }
}

template <typename T>
void sort_unique(std::vector<T>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

class Checker {
  public:
    Checker(const StackProgram& program, const CommandNames& commands)
        : program_(program),
          commands_(commands),
          escaped_(program.escapes),
          incoming_(program.escapes.size()),
          computed_(program.computed_targets) {}

    std::vector<AsmMessage> run() {
        std::vector<AsmMessage> found = line_counts();
        if (computed_) return found;
        // Labels take the stacks of the jumps to them, which may come later
        // in the code: passes repeat until no label's stacks grow.
        bool settled = false;
        for (int pass = 0; pass < kMaxPasses && !settled && !computed_; ++pass) {
            changed_ = false;
            flow_errors_.clear();
            follow();
            settled = !changed_;
        }
        if (settled && !computed_) {
            found.insert(found.end(), flow_errors_.begin(), flow_errors_.end());
        }
        return found;
    }

  private:
    // A command whose own line gives more values than it can take, however
    // its variables are read: checked on the line alone.
    std::vector<AsmMessage> line_counts() {
        std::vector<AsmMessage> found;
        const auto& steps = program_.steps;
        for (size_t i = 0; i < steps.size(); ++i) {
            const StackStep& st = steps[i];
            if (st.kind != StackStep::Kind::Command || st.own_args == 0 ||
                size_t(st.own_args) > i) {
                continue;
            }
            const std::optional<CommandShape> shape = commands_.shape_of(st.command);
            if (!shape) continue;
            State line{kTop};
            bool pushes_only = true;
            for (size_t k = i - size_t(st.own_args); k < i; ++k) {
                pushes_only = pushes_only && steps[k].kind == StackStep::Kind::Push &&
                              steps[k].line == st.line;
                if (pushes_only) line = push(line, steps[k]);
            }
            if (!pushes_only || line.size() != 1) continue;
            const Variant& v = line[0];
            int most = 0;
            for (const auto& [used, target] : paths(v, Effect{shape->signature})) {
                most = std::max(most, used);
            }
            if (most < int(v.entries.size())) {
                found.push_back({st.line, describe(st.command, *shape, int(v.entries.size()))});
            }
        }
        return found;
    }

    std::string describe(int32_t id, const CommandShape& shape, int given) const {
        const char* name = commands_.name_of ? commands_.name_of(id) : nullptr;
        const std::string who = name ? std::string(name) : "cmd " + std::to_string(id);
        const size_t n = shape.signature.size();
        std::string args = shape.arg_names;
        if (size_t(std::count(args.begin(), args.end(), ',')) + 1 != n || args.empty()) {
            args.clear();
            for (char c : shape.signature) {
                if (!args.empty()) args += ", ";
                args += c == 'i'   ? "integer"
                        : c == 'r' ? "real"
                        : c == 's' ? "text"
                        : c == 'v' ? "value"
                                   : "variable";
            }
        }
        std::string text = "'" + who + "' takes ";
        if (n == 0) {
            text += "no arguments";
        } else {
            text += std::to_string(n) + (n == 1 ? " argument (" : " arguments (") + args + ")";
        }
        return text + " but is given " + std::to_string(given);
    }

    // ------------------------------------------------------------ the flow

    void follow() {
        const auto& steps = program_.steps;
        State state{Variant{}};  // the script starts with an empty stack
        for (size_t i = 0; i < steps.size(); ++i) {
            const StackStep& st = steps[i];
            switch (st.kind) {
                case StackStep::Kind::Label:
                    if (escaped_[size_t(st.label)]) {
                        state = State{kTop};
                    } else {
                        state.insert(state.end(), incoming_[size_t(st.label)].begin(),
                                     incoming_[size_t(st.label)].end());
                        normalize(state);
                    }
                    break;
                case StackStep::Kind::Push:
                    state = push(state, st);
                    break;
                case StackStep::Kind::Operator:
                    if (st.op == kOpEndStatement) {
                        // The end of a statement drops what is left above the frame.
                        if (!state.empty()) state = State{Variant{}};
                    } else {
                        state = apply(state, operator_effect(st.op), st, int(i));
                    }
                    break;
                case StackStep::Kind::Command:
                    state = command(state, st, int(i));
                    break;
                case StackStep::Kind::Call:
                case StackStep::Kind::Opaque:
                    if (!state.empty()) state = lose(state);
                    break;
            }
        }
    }

    State push(const State& in, const StackStep& st) {
        if (st.pops < 0) return in.empty() ? in : lose(in);
        static constexpr char kValues[] = "vvvvvvvvvvvvvvvv";
        const int pops = std::min<int>(st.pops, int(sizeof kValues) - 1);
        State out = apply(in, Effect{std::string_view(kValues, size_t(pops))}, st, -1);
        for (Variant& v : out) {
            if (v.entries.size() >= kMaxEntries) {
                escape_all(v);
                v = kTop;
            } else {
                v.entries.push_back({st.value, st.label});
            }
        }
        normalize(out);
        return out;
    }

    static Effect operator_effect(uint8_t op) {
        switch (op) {
            case kOpNop93:
            case kOpNop94:
            case kOpNop96:
                return Effect{};
            case kOpSet:
            case kOpAddSet:
            case kOpSubSet:
                return Effect{"lv"};
            case kOpInc:
            case kOpDec:
                return Effect{"l"};
            case kOpNeg:
                return Effect{"v", 1};
            default:
                return Effect{"vv", 1, false, true, true};
        }
    }

    State command(const State& in, const StackStep& st, int index) {
        const std::optional<CommandShape> shape =
            commands_.shape_of ? commands_.shape_of(st.command) : std::nullopt;
        if (!shape) return in.empty() ? in : lose(in);
        Effect e{shape->signature, shape->pushes_result ? 2 : 0};
        switch (st.command) {
            case command_id::kGoto:
            case command_id::kGotoAlt:
                e.jump = true;
                e.falls = false;
                break;
            case command_id::kIfGoto:
            case command_id::kNifGoto:
                e.jump = true;
                break;
            case command_id::kReturn:
            case command_id::kEnd:
            case command_id::kChain:
                e.falls = false;
                break;
            default:
                break;
        }
        return apply(in, e, st, index, &*shape);
    }

    // The ways `e` can take its arguments from `v`: positions after them,
    // with the entry read as the jump target (-1 when none or unknown).
    static std::vector<std::pair<int, int>> paths(const Variant& v, const Effect& e) {
        const int size = int(v.entries.size());
        std::vector<std::pair<int, int>> at{{0, -1}};
        for (size_t j = e.reads.size(); j-- > 0;) {
            std::vector<std::pair<int, int>> next;
            for (const auto& [used, target] : at) {
                std::vector<int> out;
                read_one(v, used, read_mode(e.reads[j]), out, 0);
                const int t = e.jump && j == 0 && used < size ? size - 1 - used : target;
                for (int p : out) next.push_back({p, t});
            }
            sort_unique(next);
            at = std::move(next);
        }
        return at;
    }

    State apply(const State& in, const Effect& e, const StackStep& st, int index,
                const CommandShape* shape = nullptr) {
        if (in.empty()) return in;
        const bool sets_suspect =
            shape && st.own_args > 0 && st.own_args < int(shape->signature.size());
        State out;
        bool taken = false;
        for (const Variant& v : in) {
            const int size = int(v.entries.size());
            for (const auto& [used, target] : paths(v, e)) {
                taken = true;
                const int first = used >= kBelow ? 0 : size - used;
                for (int k = first; k < size; ++k) {
                    const Entry& en = v.entries[size_t(k)];
                    if (e.computes && en.kind == StackValue::Label) computed_ = true;
                    if (en.label >= 0 && k != target) escape(en.label);
                }
                Variant rest = used >= kBelow ? kTop : Variant{v.open, {}, v.suspect};
                if (used < kBelow)
                    rest.entries.assign(v.entries.begin(), v.entries.begin() + first);
                if (e.jump && target >= 0 && v.entries[size_t(target)].label >= 0) {
                    jump_to(v.entries[size_t(target)].label, rest);
                }
                if (!e.falls) continue;
                if (sets_suspect) {
                    rest.suspect = index;
                } else if (!rest.open && rest.entries.empty()) {
                    rest.suspect = -1;  // the statement is complete
                }
                if (e.result == 2) out.push_back(rest);
                if (e.result > 0) rest.entries.push_back({StackValue::Plain, -1});
                out.push_back(std::move(rest));
            }
        }
        if (!taken) {
            // Reported once; what follows is checked as a fresh statement.
            fault(in, st, shape);
            return State{Variant{}};
        }
        normalize(out);
        return out;
    }

    // No way of the stack has the values the step takes: the statement is
    // short. Said of a command written with its arguments that is short
    // itself, or that took values pushed before its line on every way.
    void fault(const State& in, const StackStep& st, const CommandShape* shape) {
        if (shape && st.own_args > 0) {
            size_t most = 0;
            for (const Variant& v : in) most = std::max(most, v.entries.size());
            flow_errors_.push_back({st.line, describe(st.command, *shape, int(most))});
            return;
        }
        const int suspect = in.front().suspect;
        for (const Variant& v : in) {
            if (v.suspect != suspect) return;
        }
        if (suspect < 0) return;
        const StackStep& by = program_.steps[size_t(suspect)];
        if (std::optional<CommandShape> s = commands_.shape_of(by.command)) {
            flow_errors_.push_back({by.line, describe(by.command, *s, by.own_args)});
        }
    }

    void jump_to(int label, const Variant& v) {
        if (escaped_[size_t(label)]) return;
        State& s = incoming_[size_t(label)];
        const State before = s;
        s.push_back(v);
        normalize(s);
        if (s != before) changed_ = true;
    }

    // What stands on the stack is no longer known.
    State lose(const State& in) {
        for (const Variant& v : in) escape_all(v);
        return State{kTop};
    }

    void escape(int label) {
        if (!escaped_[size_t(label)]) {
            escaped_[size_t(label)] = true;
            changed_ = true;
        }
    }

    void escape_all(const Variant& v) {
        for (const Entry& e : v.entries) {
            if (e.label >= 0) escape(e.label);
        }
    }

    void normalize(State& s) {
        for (Variant& v : s) {
            if (v.open) v.suspect = -1;  // a stack with unknown values below never runs short
        }
        sort_unique(s);
        const bool top = std::find(s.begin(), s.end(), kTop) != s.end();
        if (top || s.size() > kMaxVariants) s = lose(s);
    }

    const StackProgram& program_;
    const CommandNames& commands_;
    std::vector<bool> escaped_;
    std::vector<State> incoming_;  // per label: the stacks of the jumps to it
    bool computed_;
    bool changed_ = false;
    std::vector<AsmMessage> flow_errors_;
};

}  // namespace

std::vector<AsmMessage> check_command_arguments(const StackProgram& program,
                                                const CommandNames& commands) {
    if (!commands.shape_of) return {};
    return Checker(program, commands).run();
}

}  // namespace tarv
