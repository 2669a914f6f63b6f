// The assembler's first pass: source lines into statements, labels,
// equates and pooled strings, and the values of expressions.
#include <charconv>
#include <cstring>

#include "asm/assembler_passes.h"
#include "asm/assembler_text.h"

namespace tarv::asm_pass {

using namespace asm_text;

// Any number of leading labels is taken first, so that `a: b: push 1` defines a and b and then
// parses `push 1`. The head that follows is either a run of identifier characters and dots (an
// instruction, command or directive) or a run of operator characters such as `<=`.
void Assembler::parse_line(std::string_view raw, int line) {
    std::string_view s = strip_comment(raw);
    size_t i = 0;
    auto skip_ws = [&] {
        while (i < s.size() && is_space(s[i])) ++i;
    };
    std::string_view head;
    for (;;) {
        skip_ws();
        // A line that holds only labels, or nothing, ends here without a statement.
        if (i >= s.size()) return;
        const size_t start = i;
        if (is_ident_start(s[i]) || s[i] == '.') {
            ++i;
            while (i < s.size() && (is_ident_char(s[i]) || s[i] == '.')) ++i;
            head = s.substr(start, i - start);
            skip_ws();
            // A colon makes a label only after a plain identifier, so `.x:` is not a label and
            // goes on as a head.
            if (i < s.size() && s[i] == ':' && is_identifier(head)) {
                ++i;
                define_label(std::string(head), line);
                continue;
            }
        } else {
            while (i < s.size() && std::strchr("=!<>&|+-*/%^\\", s[i])) ++i;
            // Any other character, such as a digit or a quote, cannot start a statement.
            if (i == start) {
                error(line,
                      "unexpected '" + std::string(1, s[i]) + "' at the start of a statement");
                return;
            }
            head = s.substr(start, i - start);
        }
        break;
    }
    statement(std::string(head), s.substr(i), line);
}

void Assembler::define_label(std::string name, int line) {
    if (!check_new_symbol(name, line)) return;
    // The label maps to the index of its own Label statement, whose offset layout fills in later.
    labels_[name] = stmts_.size();
    Stmt st;
    st.kind = StmtKind::Label;
    st.line = line;
    st.name = std::move(name);
    stmts_.push_back(std::move(st));
}

// Labels and equates share one namespace. A stored line of 0 would read as no earlier definition.
bool Assembler::check_new_symbol(const std::string& name, int line) {
    int previous = 0;
    if (auto it = labels_.find(name); it != labels_.end()) previous = stmts_[it->second].line;
    if (auto it = equates_.find(name); it != equates_.end()) previous = it->second.line;
    if (previous) {
        error(line, "'" + name + "' is already defined on line " + std::to_string(previous));
        return false;
    }
    return true;
}

void Assembler::statement(const std::string& head, std::string_view rest, int line) {
    const std::vector<std::string_view> args = split_operands(rest);
    // The head is never empty here, because parse_line took at least one character for it.
    // Directives return before line numbering, so data lines get no numbering instructions.
    if (head[0] == '.') {
        directive(head, args, rest, line);
        return;
    }
    // `numbered_line_` makes sure each source line is numbered only once, ahead of its first
    // instruction.
    if (options_.line_numbers && numbered_line_ != line) number_line(line);
    if (head == "push") {
        if (args.empty()) error(line, "'push' needs at least one operand");
        for (std::string_view a : args) generic_push(a, line);
        return;
    }
    // An exact mnemonic wins. Failing that, a name that has a 4- or 2-byte form is a family whose
    // width layout chooses later.
    if (const OpcodeInfo* op = find_opcode(head)) {
        instruction(op, op->mnemonic, args, line);
        return;
    }
    if (find_opcode(head, 4) || find_opcode(head, 2)) {  // a family written without width
        instruction(nullptr, head, args, line);
        return;
    }
    // A command written with its arguments becomes one push per argument, in order, and then the
    // command instruction with the id as its operand. `own_args` keeps the count for the argument
    // check.
    if (std::optional<int32_t> id = commands_.id_of(head)) {
        for (std::string_view a : args) generic_push(a, line);
        Stmt st = make_instr(line);
        st.family = "cmd";
        st.own_args = static_cast<int>(args.size());
        st.expr.terms.push_back({false, false, *id, {}});
        stmts_.push_back(std::move(st));
        return;
    }
    error(line, "unknown instruction or command '" + head + "'");
}

void Assembler::number_line(int line) {
    numbered_line_ = line;
    Stmt value = make_instr(line);
    value.family = "pushi";
    value.numbering = true;
    // The line number is pushed with pushi and then read by the command kLinenoId.
    value.expr.terms.push_back({false, false, line, {}});
    stmts_.push_back(std::move(value));
    Stmt command = make_instr(line);
    command.family = "cmd";
    command.numbering = true;
    command.expr.terms.push_back({false, false, kLinenoId, {}});
    stmts_.push_back(std::move(command));
}

Stmt Assembler::make_instr(int line) {
    Stmt st;
    st.kind = StmtKind::Instr;
    st.line = line;
    return st;
}

void Assembler::instruction(const OpcodeInfo* op, const std::string& name,
                            const std::vector<std::string_view>& args, int line) {
    // For a family, the operand kind of its 4-byte form stands for every width.
    const OperandKind kind = op ? op->kind : find_opcode(name, 4)->kind;
    if (kind == OperandKind::None) {
        if (!args.empty()) error(line, "'" + name + "' takes no operand");
        Stmt st = make_instr(line);
        st.op = op;
        stmts_.push_back(std::move(st));
        return;
    }
    if (args.size() != 1 || args[0].empty()) {
        error(line, "'" + name + "' takes exactly one operand");
        return;
    }
    Stmt st = make_instr(line);
    st.op = op;
    if (!op) st.family = name;
    const std::string_view a = args[0];
    bool ok = true;
    if (kind == OperandKind::Real) {
        ok = parse_real(a, st.real_bits, line);
    } else if (kind == OperandKind::String && a[0] == '"') {
        ok = pool_literal(a, st.pooled, line);
    } else if (kind == OperandKind::Command && is_identifier(a) && commands_.id_of(a)) {
        st.expr.terms.push_back({false, false, *commands_.id_of(a), {}});
    } else {
        ok = parse_expr(a, st.expr, line);
    }
    // When the operand fails to parse, no statement is added; the error is already recorded.
    if (ok) stmts_.push_back(std::move(st));
}

// The first character selects the form. For example, `push 1, $x, @top, "hi", none, 2.5` gives
// pushi, pushv, pushl, pushs, pushn and pushr.
void Assembler::generic_push(std::string_view a, int line) {
    Stmt st = make_instr(line);
    bool ok = true;
    if (a.empty()) {
        error(line, "empty operand");
        return;
    } else if (a[0] == '"') {
        st.family = "pushs";
        ok = pool_literal(a, st.pooled, line);
    } else if (a[0] == '$') {
        st.family = "pushv";
        ok = parse_expr(a.substr(1), st.expr, line);
    } else if (a[0] == '@') {
        st.family = "pushl";
        ok = parse_expr(a.substr(1), st.expr, line);
    } else if (a == "none") {
        st.op = find_opcode("pushn");
    } else if (looks_real(a)) {
        st.op = find_opcode("pushr");
        ok = parse_real(a, st.real_bits, line);
    } else {
        st.family = "pushi";
        ok = parse_expr(a, st.expr, line);
    }
    if (ok) stmts_.push_back(std::move(st));
}

// A real must start with a digit or '.' after an optional sign, must contain '.', 'e' or 'E', and
// may hold only digits and signs otherwise. So "1e-3" and ".5" are reals, "15" is not. Hex is
// ruled out first because its 'e' would count as a marker, as in 0x1e.
bool Assembler::looks_real(std::string_view a) {
    if (a.substr(0, 5) == "bits(") return true;
    std::string_view s = a;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    if (s.empty() || s.substr(0, 2) == "0x" || s.substr(0, 2) == "0X") return false;
    if (!(s[0] >= '0' && s[0] <= '9') && s[0] != '.') return false;
    bool marker = false;
    for (char c : s) {
        if (c == '.' || c == 'e' || c == 'E')
            marker = true;
        else if (!((c >= '0' && c <= '9') || c == '+' || c == '-'))
            return false;
    }
    return marker;
}

bool Assembler::parse_real(std::string_view a, uint32_t& bits, int line) {
    // The form bits(N) gives the raw pattern, which must lie in 0..UINT32_MAX.
    if (a.substr(0, 5) == "bits(" && a.back() == ')') {
        std::optional<int64_t> v = parse_integer(a.substr(5, a.size() - 6));
        if (!v || *v < 0 || *v > UINT32_MAX) {
            error(line, "bits(...) needs a 32-bit pattern such as bits(0x7FC00000)");
            return false;
        }
        bits = static_cast<uint32_t>(*v);
        return true;
    }
    std::string_view s = a;
    // std::from_chars takes a leading '-' but not '+', so a '+' is removed. The whole text must be
    // used up, so "2.5x" fails.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    float f = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), f);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
        error(line, "'" + std::string(a) + "' is not a real number");
        return false;
    }
    // The operand holds the float's bit pattern, not a converted integer.
    std::memcpy(&bits, &f, 4);
    return true;
}

bool Assembler::pool_literal(std::string_view a, int& index, int line) {
    std::optional<std::string> bytes = string_literal(a, line);
    if (!bytes) return false;
    // A record's length field is 2 bytes, so at most 65535 bytes fit.
    if (bytes->size() > 0xFFFF) {
        error(line, "string of " + std::to_string(bytes->size()) +
                        " bytes is longer than a record can hold (65535)");
        return false;
    }
    // Identical strings share one pool entry. A second "hi" gets the first one's index, and its
    // offset stays -1 until layout places it.
    auto [it, added] = pool_index_.try_emplace(*bytes, static_cast<int>(pool_.size()));
    if (added) pool_.push_back({*bytes, -1});
    index = it->second;
    return true;
}

std::optional<std::string> Assembler::string_literal(std::string_view a, int line) {
    if (a.empty() || a[0] != '"') {
        error(line, "expected a string in double quotes");
        return std::nullopt;
    }
    const size_t end = skip_string(a, 0);
    if (end == std::string_view::npos) {
        error(line, "string without closing '\"'");
        return std::nullopt;
    }
    // The closing quote must end the operand, so `"a" b` is rejected.
    if (end != a.size()) {
        error(line, "unexpected text after the string: '" + std::string(a.substr(end)) + "'");
        return std::nullopt;
    }
    std::string message;
    // Only the text between the quotes is encoded. The message is filled only when encoding fails.
    std::optional<std::string> bytes = encode_string_literal(a.substr(1, a.size() - 2), message);
    if (!bytes) error(line, message);
    return bytes;
}

// Only sums of terms are read. For example, `end - start + 2` gives the terms +end, -start and +2.
// A run of signs folds, so `--3` is +3. After the first term, a '+' or '-' must come before the
// next one.
bool Assembler::parse_expr(std::string_view a, Expr& expr, int line) {
    size_t i = 0;
    auto skip_ws = [&] {
        while (i < a.size() && is_space(a[i])) ++i;
    };
    bool first = true;
    for (;;) {
        skip_ws();
        bool negative = false;
        if (!first) {
            // The expression may end only after a term, so an empty text or a trailing '+' reports
            // a missing value.
            if (i >= a.size()) return true;
            if (a[i] != '+' && a[i] != '-') {
                error(line, "unexpected '" + std::string(a.substr(i)) + "' in expression '" +
                                std::string(a) + "'");
                return false;
            }
            negative = a[i++] == '-';
            skip_ws();
        }
        while (i < a.size() && (a[i] == '-' || a[i] == '+')) {
            negative ^= a[i++] == '-';
            skip_ws();
        }
        const size_t start = i;
        while (i < a.size() && is_ident_char(a[i])) ++i;
        const std::string_view word = a.substr(start, i - start);
        Term t;
        t.negative = negative;
        if (word.empty()) {
            error(line, "missing value in expression '" + std::string(a) + "'");
            return false;
        }
        // A word that starts with a digit must be a whole number. Any other word is a symbol,
        // resolved when the expression is evaluated.
        if (word[0] >= '0' && word[0] <= '9') {
            std::optional<int64_t> v = parse_integer(word);
            if (!v) {
                error(line, "bad number '" + std::string(word) + "'");
                return false;
            }
            t.number = *v;
        } else {
            t.is_symbol = true;
            t.symbol = std::string(word);
        }
        expr.terms.push_back(std::move(t));
        first = false;
    }
}

void Assembler::directive(const std::string& name, const std::vector<std::string_view>& args,
                          std::string_view rest, int line) {
    // One bad item drops the whole data statement. A directive with no values still adds an empty
    // statement after its error.
    if (name == ".byte" || name == ".word" || name == ".dword") {
        Stmt st;
        st.kind = StmtKind::Data;
        st.line = line;
        st.unit = name == ".byte" ? 1 : name == ".word" ? 2 : 4;
        if (args.empty()) error(line, "'" + name + "' needs at least one value");
        for (std::string_view a : args) {
            Expr e;
            if (!parse_expr(a, e, line)) return;
            st.items.push_back(std::move(e));
        }
        stmts_.push_back(std::move(st));
    } else if (name == ".str" || name == ".text") {
        if (args.size() != 1) {
            error(line, "'" + name + "' takes one string");
            return;
        }
        std::optional<std::string> bytes = string_literal(args[0], line);
        if (!bytes) return;
        // Only .str is a record with a 2-byte length. A .text string is copied as it is, with no
        // length in front.
        if (name == ".str" && bytes->size() > 0xFFFF) {
            error(line, "string of " + std::to_string(bytes->size()) +
                            " bytes is longer than a record can hold (65535)");
            return;
        }
        Stmt st;
        st.kind = name == ".str" ? StmtKind::Record : StmtKind::Text;
        st.line = line;
        st.bytes = std::move(*bytes);
        stmts_.push_back(std::move(st));
    } else if (name == ".equ") {
        // `.equ` reads the raw rest of the line, and its comma is optional, so `.equ N 5` and
        // `.equ N, 5` both work.
        std::string_view r = trim(rest);
        size_t n = 0;
        while (n < r.size() && is_ident_char(r[n])) ++n;
        const std::string sym(r.substr(0, n));
        r = trim(r.substr(n));
        if (!r.empty() && r[0] == ',') r = trim(r.substr(1));
        if (!is_identifier(sym) || r.empty()) {
            error(line, "'.equ' takes a name and a value: .equ NAME, VALUE");
            return;
        }
        Expr e;
        // The expression is stored unevaluated and resolved only when first used, so it may name
        // labels defined later.
        if (!parse_expr(r, e, line) || !check_new_symbol(sym, line)) return;
        equates_[sym] = {std::move(e), line};
    } else if (name == ".strings") {
        if (!args.empty()) error(line, "'.strings' takes no operand");
        // Only one `.strings` is allowed. When there is none, layout places the pool at the end.
        if (strings_line_) {
            error(line,
                  "'.strings' already placed the strings on line " + std::to_string(strings_line_));
            return;
        }
        strings_line_ = line;
        Stmt st;
        st.kind = StmtKind::Strings;
        st.line = line;
        stmts_.push_back(std::move(st));
    } else {
        error(line, "unknown directive '" + name +
                        "' (known: .byte .word .dword .str .text .equ .strings)");
    }
}

// The limit of ±2^48 is checked after each term, so the running sum never overflows int64. Without
// `final`, a failure gives no value and reports nothing.
std::optional<int64_t> Assembler::eval(const Expr& e, bool final, int line, int depth) {
    int64_t sum = 0;
    for (const Term& t : e.terms) {
        int64_t v = t.number;
        if (t.is_symbol) {
            std::optional<int64_t> s = symbol_value(t.symbol, final, line, depth);
            // One unresolved symbol leaves the whole sum without a value.
            if (!s) return std::nullopt;
            v = *s;
        }
        sum += t.negative ? -v : v;
        if (sum > (int64_t{1} << 48) || sum < -(int64_t{1} << 48)) {
            if (final) error(line, "value out of range");
            return std::nullopt;
        }
    }
    return sum;
}

std::optional<int64_t> Assembler::symbol_value(const std::string& name, bool final, int line,
                                               int depth) {
    if (auto it = labels_.find(name); it != labels_.end()) {
        const int64_t off = stmts_[it->second].offset;
        // The offset is -1 until layout reaches the label, so a label further down has no value
        // yet.
        if (off < 0) return std::nullopt;
        return off;
    }
    if (auto it = equates_.find(name); it != equates_.end()) {
        // Nesting deeper than 64 is taken as a cycle, for example `.equ A, B` with `.equ B, A`.
        if (depth > 64) {
            if (final) error(line, "'" + name + "' is defined through itself (a loop of .equ)");
            return std::nullopt;
        }
        // Known values are kept: an offset, once placed, never moves, and
        // constants built from constants would otherwise be re-evaluated
        // exponentially often.
        if (auto known = equate_values_.find(name); known != equate_values_.end()) {
            return known->second;
        }
        std::optional<int64_t> v = eval(it->second.expr, final, line, depth + 1);
        // Only a value that was found is cached, so an equate that waits on a label not yet placed
        // is tried again later.
        if (v) equate_values_[name] = *v;
        return v;
    }
    if (final) error(line, "undefined symbol '" + name + "'");
    return std::nullopt;
}

}  // namespace tarv::asm_pass
