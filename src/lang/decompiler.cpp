#include "lang/decompiler.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "asm/disassembler.h"
#include "asm/image_items.h"
#include "lang/ast.h"
#include "lang/checker.h"
#include "lang/compiler.h"
#include "lang/encoding.h"
#include "lang/parser.h"
#include "vm/command_set.h"
#include "vm/opcode_info.h"

namespace tarv::lang {
namespace {

// Little-endian value from `bytes` bytes (at most 4 fit in the result).
uint32_t read_le(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

// Uppercase hex, padded to four digits; wider values print in full. Example: 0x40 gives "0040".
std::string hex4(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", unsigned(v));
    return buf;
}

// ------------------------------------------------------------ items

using Item = ImageItem;

std::vector<Item> find_items(std::span<const uint8_t> img) { return find_image_items(img); }

// ------------------------------------------------------------ printing values

struct OpText {
    int op;
    const char* symbol;
    int precedence;
};
// A higher precedence binds tighter. print_expr uses these numbers alone to decide parentheses.
constexpr OpText kOps[] = {
    {kOpLogicalOr, "||", 1}, {kOpLogicalAnd, "&&", 2}, {kOpOr, "|", 3},   {kOpXor, "^", 4},
    {kOpAnd, "&", 5},        {kOpEq, "==", 6},         {kOpNe, "!=", 6},  {kOpLt, "<", 7},
    {kOpGt, ">", 7},         {kOpLe, "<=", 7},         {kOpGe, ">=", 7},  {kOpShl, "<<", 8},
    {kOpShr, ">>", 8},       {kOpAdd, "+", 9},         {kOpSub, "-", 9},  {kOpMul, "*", 10},
    {kOpDiv, "/", 10},       {kOpMod, "%", 10},        {kOpIntDiv, "\\", 10},
};
// Linear search. Negation and the assignment operators have no entry and return null.
const OpText* binary_op(int op) {
    for (const OpText& o : kOps) {
        if (o.op == op) return &o;
    }
    return nullptr;
}

std::string real_text(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    char buf[48];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    std::string text(buf, ec == std::errc() ? end : buf);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    float back = 0;
    // The sign is left out of the parse and its bit is put back by XOR, so -0.0 also round-trips:
    // "-0.0" parses as 0.0, and flipping the sign bit gives back the original bits.
    const char* first = text.data() + (text[0] == '-' ? 1 : 0);
    auto r = std::from_chars(first, text.data() + text.size(), back);
    uint32_t back_bits = 0;
    std::memcpy(&back_bits, &back, 4);
    if (text[0] == '-') back_bits ^= 0x80000000u;
    if (text.empty() || r.ec != std::errc() || back_bits != bits ||
        !(text[0] == '-' ? std::isdigit(static_cast<unsigned char>(text[1]))
                         : std::isdigit(static_cast<unsigned char>(text[0])))) {
        std::snprintf(buf, sizeof buf, "bits(0x%08X)", bits);
        return buf;
    }
    return text;
}

// ------------------------------------------------------------ the decompiler

// Deeper expressions and structures are written flat, within what the
// compiler takes (parser.cpp).
constexpr int kMaxExprDepth = 200;
// Nesting limit for build(); deeper if/while patterns stay as unless/goto lines.
constexpr int kMaxNesting = 100;
// The longest statement (in instructions) whose array indices are planned.
constexpr size_t kMaxRepair = 200;

class Decompiler {
  public:
    Decompiler(std::span<const uint8_t> img, const DecompileOptions& opt, bool plain)
        : img_(img), opt_(opt), plain_(plain) {}

    // The order is required. Items and the boundary map come first; names and the pool must be
    // known before references are counted, because pooled strings are not counted. Counts must
    // exist before items are read, because labels are written only at counted offsets. Finally the
    // image end gets its label, pending chunks are flushed, and the lines are structured and
    // printed.
    std::string run() {
        items_ = find_items(img_);
        boundary_.reserve(items_.size());
        list_.reserve(items_.size() / 2 + 1);
        for (size_t k = 0; k < items_.size(); ++k) boundary_[items_[k].offset] = k;
        take_names();
        if (!plain_) find_pool();
        count_references();
        std::string out = "// decompiled from an object image of " + std::to_string(img_.size()) +
                          " bytes\n";
        if (!plain_) {
            // Variable declarations are written only for names taken from the line table, in id
            // order.
            for (const auto& [id, name] : var_names_) {
                out += "var " + name + " = " + std::to_string(id) + ";\n";
            }
        }
        for (size_t k = 0; k < items_.size(); ++k) item(k);
        // Jumps or label pushes aimed at the end of the image still get a label line.
        put_label_entry(uint32_t(img_.size()));
        flush();
        std::vector<Node> nodes = build(0, list_.size());
        print(nodes, 1, out);
        return out;
    }

  private:
    // One line of output or a place a label goes.
    struct Line {
        // Label lines mark where a label may be printed. Goto and Unless keep their target so that
        // build() can match them to label lines.
        enum Kind { Text, Label, Goto, Unless } kind;
        uint32_t offset;
        std::string text;  // Text: the statement; Unless: the condition
        uint32_t target = 0;
    };
    // If and While nodes point at their Unless line, whose text is the condition. else_label is
    // the label line that opens the else branch.
    struct Node {
        enum Kind { Leaf, If, While } kind = Leaf;
        size_t line = 0;  // Leaf: the line; If/While: the Unless line
        std::vector<Node> body, other;
        bool has_else = false;
        size_t else_label = 0;
    };
    // What the statement being read has left so far: values not yet taken
    // and statements written after them.
    struct Chunk {
        bool value;
        Expr expr;
        Line line;
        uint32_t offset;
        size_t first_item = 0;  // the item its bytes start with
    };

    // ------------------------------------------------------------ names
    static bool is_identifier(const std::string& s) {
        if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
        for (char c : s) {
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
        }
        return true;
    }
    // Names like "v12" are refused because var_text writes unnamed variables that way, and they
    // could clash.
    static bool numbered(const std::string& s) {
        if (s.size() < 2 || s[0] != 'v') return false;
        for (size_t i = 1; i < s.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        }
        return true;
    }

    // A line-table variable name is kept only if it is an identifier, not a keyword, not
    // v-numbered, not a command name, its id is at most 0xFFFF, and neither the id nor the name is
    // already taken; the first entry wins. In a plain pass no variable names are used. Label names
    // follow similar rules but may not look like generated names.
    void take_names() {
        if (!opt_.names) return;
        std::set<std::string> used;
        for (const LineTable::Name& n : opt_.names->vars) {
            if (plain_ || !is_identifier(n.name) || is_keyword(n.name) || numbered(n.name) ||
                find_command_row(n.name) || n.value > 0xFFFF || var_names_.count(n.value) ||
                !used.insert(n.name).second)
                continue;
            var_names_[n.value] = n.name;
        }
        used.clear();
        for (const LineTable::Name& n : opt_.names->labels) {
            if (!is_identifier(n.name) || is_keyword(n.name) || label_names_.count(n.value) ||
                generated_label_name(n.name) || !used.insert(n.name).second)
                continue;
            label_names_[n.value] = n.name;
        }
    }

    // "L0040", "S1A2B": the names labels get from their offsets.
    static bool generated_label_name(const std::string& s) {
        // At least five characters: 'L' or 'S' followed by uppercase hex digits only. Example:
        // "L0040" matches, while "L00a0" does not because of the lowercase digit.
        if (s.size() < 5 || (s[0] != 'L' && s[0] != 'S')) return false;
        for (size_t i = 1; i < s.size(); ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(s[i])) || std::islower(static_cast<unsigned char>(s[i])))
                return false;
        }
        return true;
    }

    std::string var_text(uint32_t id) const {
        auto it = var_names_.find(id);
        return it != var_names_.end() ? it->second : "v" + std::to_string(id);
    }

    // The image end counts as a boundary, so an operand equal to the image size can be written as
    // a label.
    bool is_boundary(uint32_t t) const { return boundary_.count(t) || t == img_.size(); }

    // A generated name is stored in label_names_, so every later call for the same offset returns
    // it. Records get 'S' and everything else 'L'. Example: a record at 0x1A2B is named S1A2B.
    std::string label_name(uint32_t t) {
        auto it = label_names_.find(t);
        if (it != label_names_.end()) return it->second;
        auto b = boundary_.find(t);
        const bool record = b != boundary_.end() && items_[b->second].kind == Item::Record;
        return label_names_[t] = (record ? "S" : "L") + hex4(t);
    }

    // ------------------------------------------------------------ the pool
    // The string records after all code are the compiler's pool when they
    // are exactly what it would lay out for the string literals: each used,
    // only by 32-bit string pushes, in the order of first use, each text once.
    void find_pool() {
        // The candidate pool is the trailing run of records; with none, there is no pool.
        size_t first = items_.size();
        while (first > 0 && items_[first - 1].kind == Item::Record) --first;
        if (first == items_.size()) return;
        const uint32_t start = items_[first].offset;
        std::vector<uint32_t> order;
        std::set<uint32_t> seen;
        for (size_t k = 0; k < first; ++k) {
            const Item& it = items_[k];
            if (it.kind != Item::Instr) continue;
            const OpcodeInfo& op = *opcode_info(img_[it.offset]);
            if (op.kind != OperandKind::String && op.kind != OperandKind::Label) continue;
            const uint32_t t = read_le(&img_[it.offset + 1], op.size);
            // Only operands that point at a boundary inside the trailing run matter.
            if (t < start || !is_boundary(t)) continue;
            if (t == start && op.kind == OperandKind::Label) continue;  // the end of the code
            // Any other use of a pool record, such as a label push or a narrower string push,
            // means it is not the compiler's pool, and nothing is pooled.
            if (op.kind != OperandKind::String || op.size != 4) return;
            if (seen.insert(t).second) order.push_back(t);
        }
        if (order.size() != items_.size() - first) return;
        std::set<std::string_view> texts;
        for (size_t i = 0; i < order.size(); ++i) {
            const Item& rec = items_[first + i];
            if (order[i] != rec.offset) return;
            if (!texts.insert(record_text(rec)).second) return;
        }
        pool_start_ = first;
        for (uint32_t t : order) pooled_.insert(t);
    }

    std::string_view record_text(const Item& rec) const {
        // The text follows a 2-byte header at the start of the record.
        return {reinterpret_cast<const char*>(&img_[rec.offset + 2]), rec.size - 2};
    }

    // Counts how many operands point at each boundary. A label is printed only where the count is
    // above zero. Pooled strings are left out because they are printed as literals.
    void count_references() {
        for (const Item& it : items_) {
            if (it.kind != Item::Instr) continue;
            const OpcodeInfo& op = *opcode_info(img_[it.offset]);
            if (op.kind != OperandKind::String && op.kind != OperandKind::Label) continue;
            const uint32_t t = read_le(&img_[it.offset + 1], op.size);
            if (!is_boundary(t) || (op.kind == OperandKind::String && pooled_.count(t))) continue;
            ++refs_[t];
        }
    }

    // ------------------------------------------------------------ reading items
    void put_label_entry(uint32_t offset) {
        auto it = refs_.find(offset);
        if (it == refs_.end() || it->second == 0) return;
        flush();
        label_line_[offset] = list_.size();
        list_.push_back({Line::Label, offset, label_name(offset)});
    }

    void item(size_t k) {
        const Item& it = items_[k];
        // Labels are written up to and including the first pool item (where the code ends). Pool
        // records themselves produce no lines, because the literals bring them back when
        // recompiled. With no pool, pool_start_ is SIZE_MAX and every item is read.
        if (k <= pool_start_) put_label_entry(it.offset);
        if (k >= pool_start_) return;  // the pool comes from the literals
        if (it.kind == Item::Record) {
            flush();
            const std::string text = "asm str " + literal(record_text(it)) + ";";
            list_.push_back({Line::Text, it.offset, text});
            return;
        }
        if (it.kind == Item::Byte) {
            flush();
            // A run of stray bytes shares a line, up to the next label.
            char buf[8];
            std::snprintf(buf, sizeof buf, "0x%02X", img_[it.offset]);
            // A byte joins the previous line only if that line is text, the byte directly follows
            // the run, and the run holds fewer than 16 bytes. pop_back removes the ';'. Example:
            // bytes 0x01, 0x02 and 0x03 give "asm byte 0x01, 0x02, 0x03;". A referenced label
            // between them starts a new line, because the last line is then a label line.
            if (!list_.empty() && list_.back().kind == Line::Text && byte_run_end_ == it.offset &&
                byte_run_count_ < 16) {
                list_.back().text.pop_back();
                list_.back().text += std::string(", ") + buf + ";";
                ++byte_run_count_;
            } else {
                list_.push_back({Line::Text, it.offset, std::string("asm byte ") + buf + ";"});
                byte_run_count_ = 1;
            }
            byte_run_end_ = it.offset + 1;
            return;
        }
        const OpcodeInfo& op = *opcode_info(img_[it.offset]);
        // Instructions with no operand get 0.
        const uint32_t raw = op.size ? read_le(&img_[it.offset + 1], op.size) : 0;
        if (!plain_) {
            cur_item_ = k;
            // If the item reads cleanly and leaves no statement under a value, it is done. If it
            // did not read while a statement is in progress, or it left values under a statement,
            // repair() tries index readings. When that fails, a read item keeps the greedy
            // reading; an unread one is flushed and written as asm.
            const bool read = readable(k, op, raw);
            // A statement that leaves values below it, or an instruction
            // that finds none to take, may be reading an array element's
            // indices as values of their own.
            const bool leftover = read && !chunks_.empty() && !chunks_.back().value;
            if ((!read && !chunks_.empty()) || leftover) {
                if (repair(k, read)) return;
            } else if (read) {
                return;
            }
            if (read) return;
        }
        flush();
        list_.push_back({Line::Text, it.offset, asm_text(op, raw)});
    }

    // How many values each pushed variable of the items [from, to] takes as
    // indices so that the stack works out: every instruction finds its
    // operands, every statement leaves nothing below it, and nothing is
    // left at the end; the fewest indices in all, taken as late as can be.
    // Nothing when no choice
    // works out (or an instruction has no form).
    std::optional<std::map<size_t, int>> index_plan(size_t from, size_t to) {
        // A dynamic program over stack states, one row per item. Each move costs taken × (1000 + n
        // − i). The 1000 keeps the number of indices the main weight, and the falling n − i makes
        // the same count cheaper at later items. Example: with n = 10, one index taken at i = 2
        // costs 1008 and at i = 7 costs 1003. Only a reading that ends at depth 0 is accepted.
        constexpr int kNo = INT32_MAX;
        const size_t n = to - from + 1;
        const int max_depth = int(n) + 1;
        // A state is the depth and whether the bottom value is a variable
        // (what an assignment needs): index d * 2 + flag.
        const size_t states = size_t(max_depth + 1) * 2;
        // cost[i][s]: the best way to state s before item from + i; how it
        // was reached: the state before and the indices taken.
        std::vector<std::vector<int>> cost(n + 1, std::vector<int>(states, kNo));
        std::vector<std::vector<int>> before(n + 1, std::vector<int>(states, 0));
        std::vector<std::vector<int>> took(n + 1, std::vector<int>(states, 0));
        cost[0][0] = 0;
        for (size_t i = 0; i < n; ++i) {
            const size_t k = from + i;
            const uint8_t b = img_[items_[k].offset];
            for (size_t st = 0; st < states; ++st) {
                if (cost[i][st] == kNo) continue;
                const int d = int(st / 2);
                const int flag = int(st % 2);
                auto go = [&](int need, int next, bool statement, int taken, Effect kind) {
                    if (d < need || next < 0 || next > max_depth || (statement && next != 0)) return;
                    // An assignment needs a variable at the bottom and exactly its operands on the
                    // stack, so it empties the stack.
                    if (kind == Effect::Assign && (flag == 0 || d != need)) return;
                    int f = flag;
                    // The flag becomes 1 when a variable lands on an empty stack after taking its
                    // indices. A value pushed onto an empty stack clears it, and an operator
                    // clears it when it reaches depth 0 or uses every value.
                    if (kind == Effect::Variable) f = d - taken == 0 ? 1 : flag;
                    else if (kind == Effect::Value) f = d == 0 ? 0 : flag;
                    else if (next == 0 || d - need == 0) f = 0;
                    // Fewest indices first; among equals, indices taken by
                    // later variables (an element's indices come right
                    // before it).
                    const int c = cost[i][st] + taken * (1000 + int(n - i));
                    const size_t to_state = size_t(next) * 2 + size_t(f);
                    if (c < cost[i + 1][to_state]) {
                        cost[i + 1][to_state] = c;
                        before[i + 1][to_state] = int(st);
                        took[i + 1][to_state] = taken;
                    }
                };
                // One item with no form ends planning for the whole range.
                if (!stack_effect(k, b, d, go)) return std::nullopt;
            }
        }
        if (cost[n][0] == kNo) return std::nullopt;
        std::map<size_t, int> plan;
        int st = 0;
        // Walks back from the final state through `before`, recording each item at which indices
        // were taken.
        for (size_t i = n; i > 0; --i) {
            if (took[i][size_t(st)] > 0) plan[from + i - 1] = took[i][size_t(st)];
            st = before[i][size_t(st)];
        }
        return plan;
    }

    // Value and Variable are pushes; Operator covers everything that takes values; Assign is set,
    // add-set, sub-set, increment and decrement.
    enum class Effect { Value, Variable, Operator, Assign };

    // Calls go(need, next depth, ends a statement, indices taken, kind) for each
    // way item k can change the stack depth d; false when it has no form.
    template <typename Go>
    bool stack_effect(size_t k, uint8_t b, int d, const Go& go) const {
        if (items_[k].kind != Item::Instr) return false;
        if ((b >= opcode::kPushSmall && b <= opcode::kPushSmallLast) || b == opcode::kPushNone) {
            go(0, d + 1, false, 0, Effect::Value);
            return true;
        }
        if (b >= opcode::kOperatorFirst && b <= opcode::kOperatorLast) {
            const int op = b - opcode::kOperatorFirst;
            if (binary_op(op)) go(2, d - 1, false, 0, Effect::Operator);
            else if (op == kOpNeg) go(1, d, false, 0, Effect::Operator);
            else if (op == kOpSet || op == kOpAddSet || op == kOpSubSet) go(2, d - 2, true, 0, Effect::Assign);
            else if (op == kOpInc || op == kOpDec) go(1, d - 1, true, 0, Effect::Assign);
            else return false;
            return true;
        }
        switch (b & 0xCF) {
            case opcode::kPushVariable:
                for (int a = 0; a <= 2; ++a) go(a, d + 1 - a, false, a, Effect::Variable);
                return true;
            case opcode::kPushInt:
            case opcode::kPushReal:
            case opcode::kPushString:
            case opcode::kPushLabel:
                go(0, d + 1, false, 0, Effect::Value);
                return true;
            case opcode::kCommand: {
                const OpcodeInfo& op = *opcode_info(b);
                const CommandRow* row = find_command_row(int32_t(read_le(&img_[items_[k].offset + 1], op.size)));
                if (!row) return false;
                if (row->pops_own_args()) {
                    const int keep = assignment_follows(k) && d > 0 ? 1 : 0;
                    go(d - keep, keep + (row->pushes_result ? 1 : 0), !row->pushes_result, 0,
                       Effect::Operator);
                    return true;
                }
                const int args = int(std::strlen(row->signature));
                go(args, d - args + (row->pushes_result ? 1 : 0), !row->pushes_result, 0,
                   Effect::Operator);
                return true;
            }
            case opcode::kCall: {
                const bool value = assignment_follows(k) && d > 0;
                // With an assignment following, the call leaves the kept variable and its result,
                // a depth of 2.
                go(value ? d - 1 : d, value ? 2 : 0, !value, 0, Effect::Operator);
                return true;
            }
            default:
                break;
        }
        switch (b) {
            case opcode::kShortGlobal:
            case opcode::kShortGoto:
                go(1, d - 1, true, 0, Effect::Operator);
                return true;
            case opcode::kShortIfGoto:
                go(2, d - 2, true, 0, Effect::Operator);
                return true;
            case opcode::kShortReturn:
                // Return takes one value when any is present; otherwise it takes nothing.
                go(d > 0 ? 1 : 0, d > 0 ? d - 1 : 0, true, 0, Effect::Operator);
                return true;
            default:
                return false;
        }
    }

    // Reads the items [from, to] again; false when one has no form.
    bool replay(size_t from, size_t to) {
        chunks_.clear();
        for (size_t i = from; i <= to; ++i) {
            cur_item_ = i;
            const Item& it = items_[i];
            const OpcodeInfo& op = *opcode_info(img_[it.offset]);
            const uint32_t raw = op.size ? read_le(&img_[it.offset + 1], op.size) : 0;
            if (!readable(i, op, raw)) return false;
        }
        return true;
    }

    // Reads the statement ending at item `to` again with one or two of its
    // variables taking the values below them as indices, and keeps the
    // first reading that leaves nothing over. Otherwise the greedy reading
    // stands (`read`: item `to` had a form in it). True when item `to` is
    // taken care of.
    bool repair(size_t to, bool read) {
        // The statement starts at the first item of its oldest pending chunk.
        const size_t from = chunks_.front().first_item;
        // Statements are short; a long run of pushes is read greedily.
        if (to - from > kMaxRepair) return read;
        const size_t lines = list_.size();
        std::vector<size_t> vars;
        for (size_t i = from; i < to; ++i) {
            if (items_[i].kind == Item::Instr && (img_[items_[i].offset] & 0xCF) == opcode::kPushVariable)
                vars.push_back(i);
        }
        // Each try restores the lines that existed before the statement and counts as success only
        // if the replay reads every item and leaves no chunk pending.
        auto attempt = [&](std::map<size_t, int> absorb) {
            list_.resize(lines);
            absorb_ = std::move(absorb);
            return replay(from, to) && chunks_.empty();
        };
        bool ok = false;
        // Tries the plan first, then a single variable with 1 or 2 indices, from the last variable
        // backward, then pairs. Pairs are tried only with at most 8 variables, which bounds the
        // work to 28 pairs × 4 index counts.
        if (auto plan = index_plan(from, to)) ok = attempt(std::move(*plan));
        for (size_t a = vars.size(); a-- > 0 && !ok;) {
            for (int n = 1; n <= 2 && !ok; ++n) ok = attempt({{vars[a], n}});
        }
        if (vars.size() <= 8) {
            for (size_t a = vars.size(); a-- > 0 && !ok;) {
                for (size_t b = a; b-- > 0 && !ok;) {
                    for (int n = 1; n <= 2 && !ok; ++n) {
                        for (int m = 1; m <= 2 && !ok; ++m) ok = attempt({{vars[a], n}, {vars[b], m}});
                    }
                }
            }
        }
        absorb_.clear();
        if (ok) return true;
        // On failure the greedy reading is rebuilt. If item `to` had no form, only the items
        // before it are replayed, so item() can flush them and write `to` as asm.
        list_.resize(lines);
        if (read) return replay(from, to);
        replay(from, to - 1);
        return false;
    }

    // Four-byte integers print as signed and narrower ones as unsigned. A string or label operand
    // uses a label name only at a boundary. A command is written by name only when that name looks
    // up the same id.
    std::string asm_text(const OpcodeInfo& op, uint32_t raw) {
        std::string s = std::string("asm ") + op.mnemonic;
        if (op.size == 0) return s + ";";
        s += ' ';
        switch (op.kind) {
            case OperandKind::Int:
                s += op.size == 4 ? std::to_string(int32_t(raw)) : std::to_string(raw);
                break;
            case OperandKind::Real:
                s += real_text(raw);
                break;
            case OperandKind::String:
            case OperandKind::Label:
                s += is_boundary(raw) ? label_name(raw) : std::to_string(raw);
                break;
            case OperandKind::Variable:
                s += std::to_string(raw);
                break;
            case OperandKind::Command: {
                const int32_t id = int32_t(raw);
                const CommandRow* row = find_command_row(id);
                if (row && find_command_row(row->name)->id == id)
                    s += row->name;
                else
                    s += op.size == 4 ? std::to_string(id) : std::to_string(raw);
                break;
            }
            case OperandKind::None:
                break;
        }
        return s + ";";
    }

    // The values on top of the chunks that an instruction may take: a
    // value nested too deeply for the compiler is not taken.
    size_t top_values() const {
        size_t n = 0;
        while (n < chunks_.size() && chunks_[chunks_.size() - 1 - n].value &&
               chunks_[chunks_.size() - 1 - n].expr.depth < kMaxExprDepth)
            ++n;
        return n;
    }
    // Returns the top n values oldest first. It reports the offset and first item of the oldest
    // one, which is where the resulting expression begins.
    std::vector<Expr> take(size_t n, uint32_t& offset) {
        std::vector<Expr> out;
        for (size_t i = chunks_.size() - n; i < chunks_.size(); ++i) {
            if (i == chunks_.size() - n) {
                offset = chunks_[i].offset;
                last_take_item_ = chunks_[i].first_item;
            }
            out.push_back(std::move(chunks_[i].expr));
        }
        chunks_.resize(chunks_.size() - n);
        return out;
    }
    // `offset` is the current item's, or where the values taken for `e` began.
    void push_value(Expr e, uint32_t offset) {
        int depth = 0;
        for (const Expr& a : e.args) depth = std::max(depth, a.depth);
        e.depth = depth + 1;
        const size_t first = offset == items_[cur_item_].offset ? cur_item_ : last_take_item_;
        chunks_.push_back({true, std::move(e), {}, offset, first});
    }
    // With no statement in progress the line goes straight to the list. Otherwise it is queued as
    // a chunk so it keeps its place among pending values.
    void add_line(Line line) {
        if (chunks_.empty()) {
            list_.push_back(std::move(line));
        } else {
            const uint32_t at = line.offset;
            chunks_.push_back({false, {}, std::move(line), at, cur_item_});
        }
    }

    // The next instruction assigns what this one leaves to a variable
    // pushed before its arguments.
    bool assignment_follows(size_t k) const {
        if (k + 1 >= items_.size() || k + 1 >= pool_start_) return false;
        const Item& next = items_[k + 1];
        if (next.kind != Item::Instr || refs_.count(next.offset)) return false;
        const uint8_t b = img_[next.offset];
        return b == opcode::kOperatorFirst + kOpSet || b == opcode::kOperatorFirst + kOpAddSet ||
               b == opcode::kOperatorFirst + kOpSubSet;
    }

    // Arguments of a command that pops its own or of a call: every value on
    // top, but the variable that the following assignment takes.
    size_t open_arguments(size_t k) const {
        size_t n = top_values();
        if (n > 0 && assignment_follows(k) && chunks_[chunks_.size() - n].expr.kind == Expr::Kind::Var)
            --n;
        return n;
    }

    // The row's name must map back to the same id, must not be "return", and must not be used as a
    // variable name; otherwise recompiling would produce something else.
    bool callable_name(const CommandRow* row, int32_t id) const {
        if (!row || find_command_row(row->name)->id != id) return false;
        if (std::strcmp(row->name, "return") == 0) return false;
        for (const auto& [vid, name] : var_names_) {
            if (name == row->name) return false;
        }
        return true;
    }

    // Reads the instruction into the statement being built; false when it
    // has no form there (it is then written as an asm instruction).
    bool readable(size_t k, const OpcodeInfo& op, uint32_t raw) {
        const uint32_t at = items_[k].offset;
        const uint8_t b = op.byte;
        Expr e;
        if (b >= opcode::kPushSmall && b <= opcode::kPushSmallLast) {
            e.kind = Expr::Kind::Int;
            e.value = b - opcode::kPushSmall;
            push_value(std::move(e), at);
            return true;
        }
        if (b >= opcode::kOperatorFirst && b <= opcode::kOperatorLast) return operator_form(b - opcode::kOperatorFirst, at);
        switch (b & 0xCF) {
            case opcode::kPushInt: {
                const int64_t v = op.size == 4 ? int64_t(int32_t(raw)) : int64_t(raw);
                // Values 0 to 4 are left to the small-push opcodes. A wider encoding than
                // smallest_width chooses would not come back from recompiling.
                if ((v >= 0 && v <= 4) || smallest_width(v) != op.size) return false;
                e.kind = Expr::Kind::Int;
                e.value = v;
                push_value(std::move(e), at);
                return true;
            }
            case opcode::kPushReal:
                e.kind = Expr::Kind::Real;
                e.bits = raw;
                push_value(std::move(e), at);
                return true;
            case opcode::kPushString:
                // Only 32-bit pushes of pooled records become literals; any other string push is
                // written as asm with a label.
                if (op.size != 4 || !pooled_.count(raw)) return false;
                e.kind = Expr::Kind::String;
                e.text = std::string(record_text(items_[boundary_.at(raw)]));
                push_value(std::move(e), at);
                return true;
            case opcode::kPushLabel:
                if (!is_boundary(raw) || label_width(raw, at) != op.size) return false;
                e.kind = Expr::Kind::Label;
                e.value = raw;
                e.text = label_name(raw);
                push_value(std::move(e), at);
                return true;
            case opcode::kPushVariable:
            {
                if (raw > 0xFFFF || smallest_width(raw) != op.size) return false;
                e.kind = Expr::Kind::Var;
                e.var = int32_t(raw);
                uint32_t from = at;
                // With an absorb count n, the variable takes the top n values as indices, with the
                // topmost as the first index. Example: pushing a, then b, then v with n = 2 reads
                // as v[b, a].
                if (auto ab = absorb_.find(k); ab != absorb_.end()) {
                    const size_t n = size_t(ab->second);
                    if (top_values() < n) return false;
                    std::vector<Expr> idx = take(n, from);
                    e.args.push_back(std::move(idx[n - 1]));
                    if (n == 2) e.args.push_back(std::move(idx[0]));
                }
                push_value(std::move(e), from);
                return true;
            }
            case opcode::kPushNone:
                e.kind = Expr::Kind::None;
                push_value(std::move(e), at);
                return true;
            case opcode::kCommand:
                return command_form(k, int32_t(raw), op.size, at);
            case opcode::kCall: {
                if (!is_boundary(raw) || label_width(raw, at) != op.size) return false;
                // The call's result is kept as a value only when an assignment follows and a
                // variable sits under its arguments.
                const bool value = assignment_follows(k) && top_values() > 0 &&
                                   chunks_[chunks_.size() - top_values()].expr.kind == Expr::Kind::Var;
                uint32_t from = at;
                e.kind = Expr::Kind::Call;
                e.text = label_name(raw);
                e.args = take(open_arguments(k), from);
                if (value) {
                    push_value(std::move(e), from);
                } else {
                    add_line({Line::Text, from, print_expr(e) + ";"});
                }
                return true;
            }
            default:
                break;
        }
        switch (b) {
            case opcode::kShortGlobal: {
                if (top_values() < 1 || chunks_.back().expr.kind != Expr::Kind::Var) return false;
                uint32_t from = at;
                std::vector<Expr> a = take(1, from);
                add_line({Line::Text, from, "global " + print_expr(a[0]) + ";"});
                return true;
            }
            case opcode::kShortIfGoto:
            case opcode::kShortGoto: {
                // The label operand sits under the condition. A short goto becomes a Goto line and
                // a short if-goto becomes an Unless line with the condition as its text.
                const size_t n = b == opcode::kShortGoto ? 1 : 2;
                if (top_values() < n) return false;
                const Expr& label = chunks_[chunks_.size() - n].expr;
                if (label.kind != Expr::Kind::Label) return false;
                const uint32_t target = uint32_t(label.value);
                uint32_t from = at;
                std::vector<Expr> a = take(n, from);
                if (b == opcode::kShortGoto)
                    add_line({Line::Goto, from, "", target});
                else
                    add_line({Line::Unless, from, print_expr(a[1]), target});
                return true;
            }
            case opcode::kShortReturn: {
                uint32_t from = at;
                std::string text = "return;";
                if (top_values() > 0) {
                    std::vector<Expr> a = take(1, from);
                    text = "return " + print_expr(a[0]) + ";";
                }
                add_line({Line::Text, from, text});
                return true;
            }
            default:
                return false;
        }
    }

    // Binary operators and negation build expressions. Assignments and steps need a variable as
    // their target and become lines.
    bool operator_form(int op, uint32_t at) {
        if (binary_op(op)) {
            if (top_values() < 2) return false;
            Expr e;
            e.kind = Expr::Kind::Binary;
            e.op = op;
            uint32_t from = at;
            e.args = take(2, from);
            push_value(std::move(e), from);
            return true;
        }
        if (op == kOpNeg) {
            if (top_values() < 1) return false;
            Expr e;
            e.kind = Expr::Kind::Unary;
            e.op = op;
            uint32_t from = at;
            e.args = take(1, from);
            push_value(std::move(e), from);
            return true;
        }
        const bool assign = op == kOpSet || op == kOpAddSet || op == kOpSubSet;
        const bool step = op == kOpInc || op == kOpDec;
        if (!assign && !step) return false;
        const size_t n = assign ? 2 : 1;
        if (top_values() < n) return false;
        if (chunks_[chunks_.size() - n].expr.kind != Expr::Kind::Var) return false;
        uint32_t from = at;
        std::vector<Expr> a = take(n, from);
        // Values left below a plain variable are read as its indices (the
        // machine takes them so when the variable is an array): one or two.
        const size_t below = top_values();
        if (a[0].args.empty() && below == chunks_.size() && (below == 1 || below == 2)) {
            std::vector<Expr> idx = take(below, from);
            if (below == 1) {
                a[0].args.push_back(std::move(idx[0]));
            } else {
                a[0].args.push_back(std::move(idx[1]));
                a[0].args.push_back(std::move(idx[0]));
            }
        }
        std::string text = print_expr(a[0]);
        switch (op) {
            case kOpSet: text += " = " + print_expr(a[1]); break;
            case kOpAddSet: text += " += " + print_expr(a[1]); break;
            case kOpSubSet: text += " -= " + print_expr(a[1]); break;
            case kOpInc: text += "++"; break;
            default: text += "--"; break;
        }
        add_line({Line::Text, from, text + ";"});
        return true;
    }

    // The arguments are copied and checked before anything is taken, so a refusal leaves chunks_
    // untouched for the asm path.
    bool command_form(size_t k, int32_t id, int size, uint32_t at) {
        if (smallest_width(id) != size) return false;
        const CommandRow* row = find_command_row(id);
        if (!callable_name(row, id)) return false;
        size_t n = 0;
        if (row->pops_own_args()) {
            n = open_arguments(k);
        } else {
            n = std::strlen(row->signature);
            if (top_values() < n) return false;
        }
        std::vector<Expr> args;
        for (size_t i = chunks_.size() - n; i < chunks_.size(); ++i) args.push_back(chunks_[i].expr);
        // This command with a label first argument is written as an if-goto statement, with the
        // second argument as its condition.
        if (id == command_id::kNifGoto && n == 2 && args[0].kind == Expr::Kind::Label) {
            uint32_t from = at;
            std::vector<Expr> a = take(2, from);
            add_line({Line::Text, from,
                      "if (" + print_expr(a[1]) + ") goto " + a[0].text + ";"});
            return true;
        }
        if (check_command_call(*row, args, row->pushes_result)) return false;
        Expr e;
        e.kind = Expr::Kind::Command;
        e.command = id;
        e.text = row->name;
        uint32_t from = at;
        e.args = take(n, from);
        if (row->pushes_result)
            push_value(std::move(e), from);
        else
            add_line({Line::Text, from, print_expr(e) + ";"});
        return true;
    }

    // Writes out what the statement being read left: values as push lists
    // (command and call results as statements of their own).
    void flush() {
        std::string push;
        uint32_t push_at = 0;
        auto end_push = [&] {
            if (push.empty()) return;
            list_.push_back({Line::Text, push_at, "push " + push + ";"});
            push.clear();
        };
        for (Chunk& c : chunks_) {
            if (!c.value) {
                end_push();
                list_.push_back(std::move(c.line));
            } else if (c.expr.kind == Expr::Kind::Command || c.expr.kind == Expr::Kind::Call) {
                end_push();
                list_.push_back({Line::Text, c.offset, print_expr(c.expr) + ";"});
            } else {
                if (push.empty()) push_at = c.offset;
                push += (push.empty() ? "" : ", ") + print_expr(c.expr);
            }
        }
        end_push();
        chunks_.clear();
    }

    // A string record as a literal: Shift_JIS text shown as UTF-8, or for a
    // UTF-8 game its UTF-8 text as is; embeds as {v0012}, {pop}, ...; bytes
    // that are not text as \xHH.
    std::string literal(std::string_view record) const {
        if (!opt_.utf8_strings) return format_string_literal(record);
        std::string out = "\"";
        const auto* b = reinterpret_cast<const uint8_t*>(record.data());
        const size_t n = record.size();
        auto digits = [&](size_t at) {
            for (size_t k = at; k < at + 4; ++k) {
                if (b[k] < '0' || b[k] > '9') return false;
            }
            return true;
        };
        for (size_t i = 0; i < n;) {
            // An embed (the same extents the Shift_JIS form uses) or a
            // control byte: the Shift_JIS form of just those bytes.
            size_t len = 0;
            if (b[i] == 0x07 && i + 5 <= n && digits(i + 1)) len = 5;
            else if (b[i] == 0x08 && i + 17 <= n && digits(i + 13)) len = 17;
            else if (b[i] == 0x0A && i + 13 <= n) len = 13;
            else if (b[i] < 0x20 || b[i] == 0x7F) len = 1;
            if (len > 0) {
                const std::string piece = format_string_literal(record.substr(i, len));
                out += piece.substr(1, piece.size() - 2);
                i += len;
                continue;
            }
            // One UTF-8 character when it is a whole, valid one.
            const size_t want = b[i] < 0x80 ? 1 : (b[i] & 0xE0) == 0xC0 ? 2 : (b[i] & 0xF0) == 0xE0 ? 3
                              : (b[i] & 0xF8) == 0xF0 ? 4 : 0;
            // Lead bytes 0xC0 and 0xC1 would start overlong two-byte forms and are refused. Every
            // continuation byte must have the form 10xxxxxx, or the lead byte is written as \xHH.
            bool whole = want > 0 && i + want <= n && !(want == 2 && b[i] < 0xC2);
            for (size_t k = 1; whole && k < want; ++k) whole = (b[i + k] & 0xC0) == 0x80;
            if (!whole) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", b[i]);
                out += buf;
                ++i;
                continue;
            }
            // These four characters are escaped so the literal reads back as the same bytes.
            if (b[i] == '\\' || b[i] == '"' || b[i] == '{' || b[i] == '}') out += '\\';
            out.append(record.substr(i, want));
            i += want;
        }
        return out + "\"";
    }

    // "{v0012}" as "{score}" where the variable has a name.
    std::string named_embeds(const std::string& literal) const {
        if (var_names_.empty()) return literal;
        std::string out;
        for (size_t i = 0; i < literal.size();) {
            if (literal[i] == '\\') {
                out += literal.substr(i, 2);
                i += 2;
                continue;
            }
            if (literal.compare(i, 2, "{v") == 0 && i + 6 < literal.size() &&
                std::isdigit(static_cast<unsigned char>(literal[i + 2])) &&
                std::isdigit(static_cast<unsigned char>(literal[i + 3])) &&
                std::isdigit(static_cast<unsigned char>(literal[i + 4])) &&
                std::isdigit(static_cast<unsigned char>(literal[i + 5])) &&
                (literal[i + 6] == '}' || literal[i + 6] == ',')) {
                auto it = var_names_.find(uint32_t(std::stoi(literal.substr(i + 2, 4))));
                if (it != var_names_.end()) {
                    out += "{" + it->second;
                    i += 6;
                    continue;
                }
            }
            out += literal[i++];
        }
        return out;
    }

    // ------------------------------------------------------------ expressions
    static int precedence(const Expr& e) {
        if (e.kind == Expr::Kind::Binary) return binary_op(e.op)->precedence;
        return 100;
    }

    std::string print_args(const std::vector<Expr>& args) {
        std::string s = "(";
        for (size_t i = 0; i < args.size(); ++i) s += (i ? ", " : "") + print_expr(args[i]);
        return s + ")";
    }

    std::string print_expr(const Expr& e) {
        switch (e.kind) {
            case Expr::Kind::Int:
                return std::to_string(e.value);
            case Expr::Kind::Real:
                return real_text(e.bits);
            case Expr::Kind::String:
                return named_embeds(literal(e.text));
            case Expr::Kind::Var: {
                std::string s = var_text(uint32_t(e.var));
                if (e.args.size() == 1) s += "[" + print_expr(e.args[0]) + "]";
                if (e.args.size() == 2)
                    s += "[" + print_expr(e.args[0]) + ", " + print_expr(e.args[1]) + "]";
                return s;
            }
            case Expr::Kind::Label:
                return "@" + e.text;
            case Expr::Kind::None:
                return "none";
            case Expr::Kind::Unary:
                // Negation always wraps its operand, whatever its precedence.
                return "-(" + print_expr(e.args[0]) + ")";
            case Expr::Kind::Binary: {
                const OpText* o = binary_op(e.op);
                std::string l = print_expr(e.args[0]);
                std::string r = print_expr(e.args[1]);
                if (precedence(e.args[0]) < o->precedence) l = "(" + l + ")";
                // A right operand of equal precedence also gets parentheses, so a − (b − c) is not
                // printed as a − b − c.
                if (precedence(e.args[1]) <= o->precedence) r = "(" + r + ")";
                return l + " " + o->symbol + " " + r;
            }
            case Expr::Kind::Command:
                return e.text + print_args(e.args);
            case Expr::Kind::Call:
                return "call " + e.text + print_args(e.args);
        }
        return {};
    }

    // ------------------------------------------------------------ structure
    size_t label_line(uint32_t offset) const {
        auto it = label_line_.find(offset);
        return it == label_line_.end() ? SIZE_MAX : it->second;
    }

    // if/else and while where the jumps are laid out as the compiler lays
    // them out; lines [lo, hi), where hi may be the label line closing an
    // enclosing form.
    std::vector<Node> build(size_t lo, size_t hi, int depth = 0) {
        std::vector<Node> out;
        for (size_t i = lo; i < hi;) {
            const Line& s = list_[i];
            if (!plain_ && s.kind == Line::Unless && depth < kMaxNesting) {
                const size_t j = label_line(s.target);
                if (j != SIZE_MAX && j > i && j <= hi) {
                    // A goto can close the body only when the body has at least one line.
                    const Line* last = j - 1 > i ? &list_[j - 1] : nullptr;
                    if (last && last->kind == Line::Goto && last->target == s.offset) {
                        --refs_[s.target];
                        --refs_[s.offset];
                        Node n{Node::While, i, build(i + 1, j - 1, depth + 1), {}};
                        out.push_back(std::move(n));
                        i = j;
                        continue;
                    }
                    if (last && last->kind == Line::Goto && last->target > s.target) {
                        const size_t k = label_line(last->target);
                        if (k != SIZE_MAX && k > j && k <= hi) {
                            --refs_[s.target];
                            --refs_[last->target];
                            Node n{Node::If, i, build(i + 1, j - 1, depth + 1), build(j + 1, k, depth + 1)};
                            n.has_else = true;
                            n.else_label = j;
                            out.push_back(std::move(n));
                            i = k;
                            continue;
                        }
                    }
                    --refs_[s.target];
                    out.push_back(Node{Node::If, i, build(i + 1, j, depth + 1), {}});
                    i = j;
                    continue;
                }
            }
            out.push_back(Node{Node::Leaf, i, {}, {}});
            ++i;
        }
        return out;
    }

    void print_line(const Line& s, int depth, std::string& out) {
        const std::string indent(size_t(depth) * 4, ' ');
        switch (s.kind) {
            case Line::Label:
                // Labels print one level further out than the statements around them, and not at
                // all once their count is zero.
                if (refs_[s.offset] > 0) out += std::string(size_t(depth - 1) * 4, ' ') + s.text + ":\n";
                break;
            case Line::Text:
                out += indent + s.text + "\n";
                break;
            case Line::Goto:
                out += indent + "goto " + label_name(s.target) + ";\n";
                break;
            case Line::Unless:
                out += indent + "unless (" + s.text + ") goto " + label_name(s.target) + ";\n";
                break;
        }
    }

    void print(const std::vector<Node>& nodes, int depth, std::string& out) {
        const std::string indent(size_t(depth) * 4, ' ');
        for (const Node& n : nodes) {
            if (n.kind == Node::Leaf) {
                print_line(list_[n.line], depth, out);
                continue;
            }
            const std::string& cond = list_[n.line].text;
            out += indent + (n.kind == Node::While ? "while (" : "if (") + cond + ") {\n";
            print(n.body, depth + 1, out);
            if (n.has_else) {
                out += indent + "} else {\n";
                // The else label stays at the top of the else branch and still prints if anything
                // else jumps to it.
                print_line(list_[n.else_label], depth + 1, out);
                print(n.other, depth + 1, out);
            }
            out += indent + "}\n";
        }
    }

    std::span<const uint8_t> img_;
    const DecompileOptions& opt_;
    bool plain_;
    std::vector<Item> items_;
    std::unordered_map<uint32_t, size_t> boundary_;  // item start -> item index
    std::map<uint32_t, std::string> var_names_;
    std::unordered_map<uint32_t, std::string> label_names_;
    // SIZE_MAX means no pool: every item is read, and no string push becomes a literal.
    size_t pool_start_ = SIZE_MAX;
    std::set<uint32_t> pooled_;
    // References per boundary offset. build() decrements these as it absorbs jumps.
    std::unordered_map<uint32_t, int> refs_;
    std::vector<Line> list_;
    // The line index of each label line, used by build() to match jump targets.
    std::unordered_map<uint32_t, size_t> label_line_;
    std::vector<Chunk> chunks_;
    size_t cur_item_ = 0;
    size_t last_take_item_ = 0;  // the first item of the chunks take() took last
    std::map<size_t, int> absorb_;  // pushed variables reading indices: item -> count
    uint32_t byte_run_end_ = UINT32_MAX;
    int byte_run_count_ = 0;
};

}  // namespace

// A plain request runs only the plain pass. Otherwise the structured pass runs, and with verify
// its output is recompiled with the same string encoding. It is kept only when it compiles without
// errors to exactly the original bytes; in every other case the plain pass replaces it and `plain`
// is set.
DecompileResult decompile(std::span<const uint8_t> image, const DecompileOptions& options) {
    DecompileResult r;
    if (!options.plain) {
        r.source = Decompiler(image, options, false).run();
        if (!options.verify) return r;
        CompileOptions compile_options;
        compile_options.utf8_strings = options.utf8_strings;
        const CompileResult back = compile_text(r.source, "decompiled.tsc", compile_options);
        if (back.ok() && back.image.size() == image.size() &&
            std::equal(back.image.begin(), back.image.end(), image.begin()))
            return r;
    }
    r.source = Decompiler(image, options, true).run();
    r.plain = true;
    return r;
}

}  // namespace tarv::lang
