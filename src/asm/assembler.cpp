#include "asm/assembler.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "common/sjis.h"
#include "asm/assembler_check.h"
#include "vm/command_notes.h"
#include "vm/command_set.h"
#include "vm/opcode_info.h"

namespace tarv {

CommandNames builtin_command_names() {
    CommandNames names;
    names.id_of = [](std::string_view name) -> std::optional<int32_t> {
        const CommandRow* row = find_command_row(name);
        if (!row) return std::nullopt;
        return row->id;
    };
    names.name_of = [](int32_t id) -> const char* {
        const CommandRow* row = find_command_row(id);
        return row ? row->name : nullptr;
    };
    names.shape_of = [](int32_t id) -> std::optional<CommandShape> {
        const CommandRow* row = find_command_row(id);
        if (!row || row->pops_own_args()) return std::nullopt;
        const CommandNote* note = find_command_note(id);
        return CommandShape{row->signature, row->pushes_result, note ? note->args : ""};
    };
    return names;
}

namespace {

constexpr size_t kMaxErrors = 100;
constexpr int32_t kLinenoId = 22;              // the command that sets the line fault reports show
constexpr int64_t kMaxImageSize = 0x7FFFFFFF;  // image sizes and offsets are signed 32-bit

// ---------------------------------------------------------------- text helpers

bool is_ident_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool is_ident_char(char c) {
    return is_ident_start(c) || (c >= '0' && c <= '9');
}
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

bool is_identifier(std::string_view s) {
    if (s.empty() || !is_ident_start(s[0])) return false;
    for (char c : s) {
        if (!is_ident_char(c)) return false;
    }
    return true;
}

// Index just past the closing quote of the string literal opening at s[i],
// or npos when it is not closed.
size_t skip_string(std::string_view s, size_t i) {
    for (++i; i < s.size(); ++i) {
        if (s[i] == '\\') {
            ++i;
        } else if (s[i] == '"') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// Cuts the comment (from ';' outside a string literal) off a line.
std::string_view strip_comment(std::string_view line) {
    for (size_t i = 0; i < line.size();) {
        if (line[i] == '"') {
            i = skip_string(line, i);
            if (i == std::string_view::npos) return line;
        } else if (line[i] == ';') {
            return line.substr(0, i);
        } else {
            ++i;
        }
    }
    return line;
}

// Splits operands at commas outside string literals. An empty operand text
// gives no operands.
std::vector<std::string_view> split_operands(std::string_view s) {
    std::vector<std::string_view> parts;
    s = trim(s);
    if (s.empty()) return parts;
    size_t start = 0;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '"') {
            i = skip_string(s, i);
            if (i == std::string_view::npos) break;
        } else if (s[i] == ',') {
            parts.push_back(trim(s.substr(start, i - start)));
            start = ++i;
        } else {
            ++i;
        }
    }
    parts.push_back(trim(s.substr(start)));
    return parts;
}

// Integer literal: decimal, 0x hex or 0b binary, with an optional sign.
std::optional<int64_t> parse_integer(std::string_view s) {
    s = trim(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'b' || s[1] == 'B')) {
        base = 2;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || end != s.data() + s.size() || v > (uint64_t{1} << 40)) {
        return std::nullopt;
    }
    return negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

void put_le(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One embed `{...}` (the text between the braces) as record bytes.
bool encode_embed(std::string_view inner, std::string& out, std::string& error) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= inner.size(); ++i) {
        if (i == inner.size() || inner[i] == ',') {
            parts.push_back(trim(inner.substr(start, i - start)));
            start = i + 1;
        }
    }
    const std::string_view what = parts[0];
    std::string digits;
    const bool pop = what == "pop";
    if (!pop) {
        const std::string_view num = what.empty() ? what : what.substr(1);
        bool digits_ok = !what.empty() && what[0] == 'v' && !num.empty() && num.size() <= 4;
        for (char c : num) digits_ok = digits_ok && c >= '0' && c <= '9';
        if (!digits_ok) {
            error = "bad embed '{" + std::string(inner) +
                    "}': expected {vNNNN} (variable 0-9999) or {pop}, optionally followed by "
                    ",width[,full]";
            return false;
        }
        digits = std::string(4 - num.size(), '0') + std::string(num);
    }
    if (parts.size() == 1) {
        if (pop) {
            out += '\x09';
        } else {
            out += '\x07';
            out += digits;
        }
        return true;
    }
    if (parts.size() > 4) {
        error = "bad embed '{" + std::string(inner) + "}': at most width, flag and filler follow";
        return false;
    }
    int64_t fields[3] = {0, 0, 0};  // width, flag, filler
    for (size_t k = 1; k < parts.size(); ++k) {
        std::optional<int64_t> v;
        if (k == 2 && parts[k] == "full")
            v = 1;
        else
            v = parse_integer(parts[k]);
        const int64_t lo = k == 3 ? 0 : INT32_MIN;
        const int64_t hi = k == 3 ? UINT32_MAX : INT32_MAX;
        if (!v || *v < lo || *v > hi) {
            error = "bad embed '{" + std::string(inner) + "}': '" + std::string(parts[k]) +
                    "' is not a " +
                    (k == 1   ? "width"
                     : k == 2 ? "flag (a number or full)"
                              : "filler") +
                    " that fits 32 bits";
            return false;
        }
        fields[k - 1] = *v;
    }
    out += pop ? '\x0A' : '\x08';
    put_le(out, static_cast<uint64_t>(fields[0]), 4);
    put_le(out, static_cast<uint64_t>(fields[2]), 4);
    put_le(out, static_cast<uint64_t>(fields[1]), 4);
    out += digits;
    return true;
}

}  // namespace

std::optional<std::string> encode_string_literal(std::string_view body, std::string& error) {
    std::string out;
    std::string text;  // UTF-8 waiting for conversion
    auto flush = [&]() {
        if (text.empty()) return true;
        std::string sjis_text = sjis_from_utf8(text);
        if (utf8_from_sjis(sjis_text) != text) {
            error = "text \"" + text + "\" holds characters that Shift_JIS cannot hold";
            return false;
        }
        out += sjis_text;
        text.clear();
        return true;
    };
    for (size_t i = 0; i < body.size();) {
        const char c = body[i];
        if (c == '\\') {
            if (i + 1 >= body.size()) {
                error = "string ends inside an escape";
                return std::nullopt;
            }
            const char n = body[i + 1];
            if (n == '\\' || n == '"' || n == '{' || n == '}') {
                text += n;
                i += 2;
            } else if (n == 'x' && i + 3 < body.size() && hex_digit(body[i + 2]) >= 0 &&
                       hex_digit(body[i + 3]) >= 0) {
                if (!flush()) return std::nullopt;
                out += static_cast<char>(hex_digit(body[i + 2]) * 16 + hex_digit(body[i + 3]));
                i += 4;
            } else {
                error =
                    "unknown escape '\\" + std::string(1, n) + "' (known: \\\\ \\\" \\{ \\} \\xHH)";
                return std::nullopt;
            }
        } else if (c == '{') {
            const size_t close = body.find('}', i);
            if (close == std::string_view::npos) {
                error = "embed '{' without closing '}' (write \\{ for the character)";
                return std::nullopt;
            }
            if (!flush() || !encode_embed(body.substr(i + 1, close - i - 1), out, error)) {
                return std::nullopt;
            }
            i = close + 1;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            error = "control character in a string (write it as \\xHH)";
            return std::nullopt;
        } else {
            text += c;
            ++i;
        }
    }
    if (!flush()) return std::nullopt;
    return out;
}

namespace {

// ---------------------------------------------------------------- statements

// A flat sum of signed terms: enough for offsets and label differences.
struct Term {
    bool negative = false;
    bool is_symbol = false;
    int64_t number = 0;
    std::string symbol;
};
struct Expr {
    std::vector<Term> terms;
};

enum class StmtKind { Label, Instr, Data, Record, Text, Strings };

struct Stmt {
    StmtKind kind = StmtKind::Instr;
    int line = 0;
    std::string name;                // Label
    const OpcodeInfo* op = nullptr;  // Instr; null while its width is still open
    std::string family;              // Instr with an open width
    Expr expr;                       // Instr operand
    int pooled = -1;                 // Instr: operand is this pooled string record
    uint32_t real_bits = 0;          // Instr: pushr operand
    int unit = 0;                    // Data: 1, 2 or 4 bytes per item
    std::vector<Expr> items;         // Data
    std::string bytes;               // Record, Text
    int own_args = 0;                // Instr: a command's operands written on its line
    bool numbering = false;          // Instr: put in by --lines
    int64_t offset = -1;             // set by layout
};

struct Pooled {
    std::string bytes;
    int64_t offset;
};

struct Equate {
    Expr expr;
    int line;
};

class Assembler {
  public:
    Assembler(const CommandNames& commands, const AsmOptions& options)
        : commands_(commands), options_(options) {}

    AsmResult run(std::string_view source) {
        int line_no = 0;
        size_t pos = 0;
        while (pos <= source.size() && errors_.size() < kMaxErrors) {
            size_t end = source.find('\n', pos);
            if (end == std::string_view::npos) end = source.size();
            parse_line(source.substr(pos, end - pos), ++line_no);
            pos = end + 1;
        }
        if (commands_.shape_of) {
            check_jump_labels();
            for (AsmMessage& m : check_command_arguments(stack_program(), commands_)) {
                error(m.line, std::move(m.text));
            }
        }
        // Layout and emission run even after errors in some lines, so that
        // one run reports every faulty line (an undefined label, a value too
        // large for its operand) and not only those the parser saw.
        AsmResult result;
        if (layout()) emit(result.image);
        if (!errors_.empty()) result.image.clear();
        result.errors = std::move(errors_);
        return result;
    }

  private:
    // The first error of each line is kept; a later one on the same line
    // (a cascade of the first) is not.
    void error(int line, std::string text) {
        if (errors_.size() >= kMaxErrors || !faulty_lines_.insert(line).second) return;
        errors_.push_back({line, std::move(text)});
    }

    // ------------------------------------------------------------ parsing

    void parse_line(std::string_view raw, int line) {
        std::string_view s = strip_comment(raw);
        size_t i = 0;
        auto skip_ws = [&] {
            while (i < s.size() && is_space(s[i])) ++i;
        };
        std::string_view head;
        for (;;) {
            skip_ws();
            if (i >= s.size()) return;
            const size_t start = i;
            if (is_ident_start(s[i]) || s[i] == '.') {
                ++i;
                while (i < s.size() && (is_ident_char(s[i]) || s[i] == '.')) ++i;
                head = s.substr(start, i - start);
                skip_ws();
                if (i < s.size() && s[i] == ':' && is_identifier(head)) {
                    ++i;
                    define_label(std::string(head), line);
                    continue;
                }
            } else {
                while (i < s.size() && std::strchr("=!<>&|+-*/%^\\", s[i])) ++i;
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

    void define_label(std::string name, int line) {
        if (!check_new_symbol(name, line)) return;
        labels_[name] = stmts_.size();
        Stmt st;
        st.kind = StmtKind::Label;
        st.line = line;
        st.name = std::move(name);
        stmts_.push_back(std::move(st));
    }

    bool check_new_symbol(const std::string& name, int line) {
        int previous = 0;
        if (auto it = labels_.find(name); it != labels_.end()) previous = stmts_[it->second].line;
        if (auto it = equates_.find(name); it != equates_.end()) previous = it->second.line;
        if (previous) {
            error(line, "'" + name + "' is already defined on line " + std::to_string(previous));
            return false;
        }
        return true;
    }

    void statement(const std::string& head, std::string_view rest, int line) {
        const std::vector<std::string_view> args = split_operands(rest);
        if (head[0] == '.') {
            directive(head, args, rest, line);
            return;
        }
        if (options_.line_numbers && numbered_line_ != line) number_line(line);
        if (head == "push") {
            if (args.empty()) error(line, "'push' needs at least one operand");
            for (std::string_view a : args) generic_push(a, line);
            return;
        }
        if (const OpcodeInfo* op = find_opcode(head)) {
            instruction(op, op->mnemonic, args, line);
            return;
        }
        if (find_opcode(head, 4) || find_opcode(head, 2)) {  // a family written without width
            instruction(nullptr, head, args, line);
            return;
        }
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

    // "pushi LINE" and "cmd lineno" ahead of the first code of a source
    // line, so that fault reports at run time name the line.
    void number_line(int line) {
        numbered_line_ = line;
        Stmt value = make_instr(line);
        value.family = "pushi";
        value.numbering = true;
        value.expr.terms.push_back({false, false, line, {}});
        stmts_.push_back(std::move(value));
        Stmt command = make_instr(line);
        command.family = "cmd";
        command.numbering = true;
        command.expr.terms.push_back({false, false, kLinenoId, {}});
        stmts_.push_back(std::move(command));
    }

    static Stmt make_instr(int line) {
        Stmt st;
        st.kind = StmtKind::Instr;
        st.line = line;
        return st;
    }

    void instruction(const OpcodeInfo* op, const std::string& name,
                     const std::vector<std::string_view>& args, int line) {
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
        if (ok) stmts_.push_back(std::move(st));
    }

    // `push X`: the operand's form picks the opcode.
    void generic_push(std::string_view a, int line) {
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

    static bool looks_real(std::string_view a) {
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

    bool parse_real(std::string_view a, uint32_t& bits, int line) {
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
        if (!s.empty() && s[0] == '+') s.remove_prefix(1);
        float f = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), f);
        if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
            error(line, "'" + std::string(a) + "' is not a real number");
            return false;
        }
        std::memcpy(&bits, &f, 4);
        return true;
    }

    bool pool_literal(std::string_view a, int& index, int line) {
        std::optional<std::string> bytes = string_literal(a, line);
        if (!bytes) return false;
        if (bytes->size() > 0xFFFF) {
            error(line, "string of " + std::to_string(bytes->size()) +
                            " bytes is longer than a record can hold (65535)");
            return false;
        }
        auto [it, added] = pool_index_.try_emplace(*bytes, static_cast<int>(pool_.size()));
        if (added) pool_.push_back({*bytes, -1});
        index = it->second;
        return true;
    }

    std::optional<std::string> string_literal(std::string_view a, int line) {
        if (a.empty() || a[0] != '"') {
            error(line, "expected a string in double quotes");
            return std::nullopt;
        }
        const size_t end = skip_string(a, 0);
        if (end == std::string_view::npos) {
            error(line, "string without closing '\"'");
            return std::nullopt;
        }
        if (end != a.size()) {
            error(line, "unexpected text after the string: '" + std::string(a.substr(end)) + "'");
            return std::nullopt;
        }
        std::string message;
        std::optional<std::string> bytes =
            encode_string_literal(a.substr(1, a.size() - 2), message);
        if (!bytes) error(line, message);
        return bytes;
    }

    bool parse_expr(std::string_view a, Expr& expr, int line) {
        size_t i = 0;
        auto skip_ws = [&] {
            while (i < a.size() && is_space(a[i])) ++i;
        };
        bool first = true;
        for (;;) {
            skip_ws();
            bool negative = false;
            if (!first) {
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

    void directive(const std::string& name, const std::vector<std::string_view>& args,
                   std::string_view rest, int line) {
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
            if (!parse_expr(r, e, line) || !check_new_symbol(sym, line)) return;
            equates_[sym] = {std::move(e), line};
        } else if (name == ".strings") {
            if (!args.empty()) error(line, "'.strings' takes no operand");
            if (strings_line_) {
                error(line, "'.strings' already placed the strings on line " +
                                std::to_string(strings_line_));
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

    // ------------------------------------------------------------ values

    // With `final` every symbol must resolve; otherwise an unresolved symbol
    // (a label not placed yet) just gives no value.
    std::optional<int64_t> eval(const Expr& e, bool final, int line, int depth = 0) {
        int64_t sum = 0;
        for (const Term& t : e.terms) {
            int64_t v = t.number;
            if (t.is_symbol) {
                std::optional<int64_t> s = symbol_value(t.symbol, final, line, depth);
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

    std::optional<int64_t> symbol_value(const std::string& name, bool final, int line, int depth) {
        if (auto it = labels_.find(name); it != labels_.end()) {
            const int64_t off = stmts_[it->second].offset;
            if (off < 0) return std::nullopt;
            return off;
        }
        if (auto it = equates_.find(name); it != equates_.end()) {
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
            if (v) equate_values_[name] = *v;
            return v;
        }
        if (final) error(line, "undefined symbol '" + name + "'");
        return std::nullopt;
    }

    // ------------------------------------------------------------ argument check

    // `goto next` pushes the label's offset as a number, which no jump
    // takes: the label must be pushed as a label, `goto @next`.
    void check_jump_labels() {
        for (size_t i = 0; i < stmts_.size(); ++i) {
            const Stmt& st = stmts_[i];
            if (st.own_args == 0 || size_t(st.own_args) > i || st.expr.terms.size() != 1) continue;
            const int64_t id = st.expr.terms[0].number;
            if (id != command_id::kGotoAlt && id != command_id::kGoto &&
                id != command_id::kIfGoto && id != command_id::kNifGoto) {
                continue;
            }
            const Stmt& target = stmts_[i - size_t(st.own_args)];
            if (target.family == "pushi" && target.expr.terms.size() == 1 &&
                target.expr.terms[0].is_symbol && labels_.count(target.expr.terms[0].symbol)) {
                const std::string& label = target.expr.terms[0].symbol;
                error(st.line, "a jump takes its label pushed as a label: write @" + label + " ('" +
                                   label + "' alone pushes its offset as a number)");
            }
        }
    }

    // The statements as the argument check follows them. A faulty line is
    // opaque: what it would have pushed is not known.
    StackProgram stack_program() {
        StackProgram p;
        std::unordered_map<size_t, int> label_no;
        for (size_t i = 0; i < stmts_.size(); ++i) {
            if (stmts_[i].kind == StmtKind::Label) label_no[i] = static_cast<int>(label_no.size());
        }
        p.escapes.assign(label_no.size(), false);
        auto label_of = [&](const Term& t) {
            auto it = t.is_symbol ? labels_.find(t.symbol) : labels_.end();
            return it == labels_.end() ? -1 : label_no[it->second];
        };
        auto escape_labels = [&](const Expr& e) {
            for (const Term& t : e.terms) {
                if (int l = label_of(t); l >= 0) p.escapes[size_t(l)] = true;
            }
        };
        for (const auto& [name, equate] : equates_) escape_labels(equate.expr);

        auto faulty = faulty_lines_.begin();
        for (size_t i = 0; i < stmts_.size(); ++i) {
            const Stmt& st = stmts_[i];
            for (; faulty != faulty_lines_.end() && *faulty <= st.line; ++faulty) {
                p.steps.push_back({StackStep::Kind::Opaque, *faulty});
            }
            for (const Expr& e : st.items) escape_labels(e);
            if (faulty_lines_.count(st.line)) {
                escape_labels(st.expr);
                continue;
            }
            if (st.kind == StmtKind::Label) {
                StackStep step{StackStep::Kind::Label, st.line};
                step.label = label_no[i];
                p.steps.push_back(step);
            } else if (st.kind != StmtKind::Instr) {
                p.steps.push_back({StackStep::Kind::Opaque, st.line});
            } else if (!st.numbering) {
                p.steps.push_back(stack_step(st, label_of, p));
            }
        }
        return p;
    }

    template <typename LabelOf>
    StackStep stack_step(const Stmt& st, const LabelOf& label_of, StackProgram& p) {
        using K = StackStep::Kind;
        StackStep step{K::Push, st.line};
        const OpcodeInfo* op = st.op ? st.op : find_opcode(st.family, 4);
        // A label pushed alone is followed to the jump that takes it; any
        // other use of a label lets the code be reached in ways not followed.
        const bool lone_label = st.expr.terms.size() == 1 && !st.expr.terms[0].negative &&
                                label_of(st.expr.terms[0]) >= 0;
        if (op->kind != OperandKind::Label || !lone_label ||
            std::string_view(op->family) == "call") {
            for (const Term& t : st.expr.terms) {
                if (int l = label_of(t); l >= 0) p.escapes[size_t(l)] = true;
            }
        }
        if (op->byte >= opcode::kOperatorFirst && op->byte <= opcode::kOperatorLast) {
            step.kind = K::Operator;
            step.op = static_cast<uint8_t>(op->byte - opcode::kOperatorFirst);
        } else if (op->command >= 0) {
            step.kind = K::Command;
            step.command = op->command;
        } else if (op->kind == OperandKind::Command) {
            std::optional<int64_t> id = eval(st.expr, false, st.line);
            step.kind = id ? K::Command : K::Opaque;
            step.command = static_cast<int32_t>(id.value_or(0));
            step.own_args = st.own_args;
        } else if (std::string_view(op->family) == "call") {
            step.kind = K::Call;
            if (!lone_label) p.computed_targets = true;  // a call into any place
        } else if (op->kind == OperandKind::Label) {
            step.value = StackValue::Label;
            if (lone_label) {
                step.label = label_of(st.expr.terms[0]);
            } else {
                p.computed_targets = true;
            }
        } else if (op->kind == OperandKind::Variable) {
            step.value = StackValue::Variable;
        } else if (op->byte == opcode::kPushNone) {
            step.value = StackValue::None;
        } else if (op->kind == OperandKind::String) {
            step.pops = string_pops(st, label_of);
        }
        return step;
    }

    // The values a pushed string record's embeds pop; -1 when the record
    // is not known.
    template <typename LabelOf>
    int string_pops(const Stmt& st, const LabelOf& label_of) const {
        const std::string* bytes = st.pooled >= 0 ? &pool_[size_t(st.pooled)].bytes : nullptr;
        if (!bytes && st.expr.terms.size() == 1 && label_of(st.expr.terms[0]) >= 0) {
            for (size_t i = labels_.at(st.expr.terms[0].symbol); i < stmts_.size(); ++i) {
                if (stmts_[i].kind == StmtKind::Label) continue;
                if (stmts_[i].kind == StmtKind::Record) bytes = &stmts_[i].bytes;
                break;
            }
        }
        if (!bytes) return -1;
        int pops = 0;
        for (size_t i = 0; i < bytes->size();) {
            switch (static_cast<uint8_t>((*bytes)[i++])) {
                case 0x07:
                    i += 4;
                    break;
                case 0x08:
                    i += 16;
                    break;
                case 0x09:
                    ++pops;
                    break;
                case 0x0A:
                    if (i + 12 <= bytes->size()) ++pops;
                    i += 12;
                    break;
                default:
                    break;
            }
        }
        return pops;
    }

    // ------------------------------------------------------------ layout and output

    // Chooses open widths (the smallest that holds a value known at this
    // point, else 32 bits) and gives every statement its offset.
    // False when the image would grow too large to emit.
    bool layout() {
        if (!pool_.empty() && !strings_line_) {
            Stmt st;
            st.kind = StmtKind::Strings;
            stmts_.push_back(std::move(st));
        }
        int64_t at = 0;
        for (Stmt& st : stmts_) {
            st.offset = at;
            switch (st.kind) {
                case StmtKind::Label:
                    break;
                case StmtKind::Instr:
                    if (!st.op) choose_width(st);
                    at += 1 + st.op->size;
                    break;
                case StmtKind::Data:
                    at += st.unit * static_cast<int64_t>(st.items.size());
                    break;
                case StmtKind::Record:
                    at += 2 + static_cast<int64_t>(st.bytes.size());
                    break;
                case StmtKind::Text:
                    at += static_cast<int64_t>(st.bytes.size());
                    break;
                case StmtKind::Strings:
                    for (Pooled& p : pool_) {
                        p.offset = at;
                        at += 2 + static_cast<int64_t>(p.bytes.size());
                    }
                    break;
            }
            if (at > kMaxImageSize) {
                error(st.line, "the image grows beyond 2 GiB");
                return false;
            }
        }
        return true;
    }

    void choose_width(Stmt& st) {
        std::optional<int64_t> v;
        if (st.pooled < 0) v = eval(st.expr, false, st.line);
        uint8_t size = 4;
        if (v && st.family == "pushi" && *v >= 0 && *v <= 4) {
            st.op = opcode_info(static_cast<uint8_t>(opcode::kPushSmall + *v));
            return;
        }
        if (v && *v >= 0 && *v <= 0xFF)
            size = 1;
        else if (v && *v >= 0 && *v <= 0xFFFF)
            size = 2;
        st.op = find_opcode(st.family, size);
    }

    void emit(std::vector<uint8_t>& image) {
        std::string out;
        for (Stmt& st : stmts_) {
            switch (st.kind) {
                case StmtKind::Label:
                    break;
                case StmtKind::Instr:
                    emit_instr(st, out);
                    break;
                case StmtKind::Data:
                    for (const Expr& e : st.items) {
                        std::optional<int64_t> v = eval(e, true, st.line);
                        if (!v) continue;
                        const int bits = st.unit * 8;
                        const int64_t lo = -(int64_t{1} << (bits - 1));
                        const int64_t hi = (int64_t{1} << bits) - 1;
                        if (*v < lo || *v > hi) {
                            error(st.line, "value " + std::to_string(*v) + " does not fit in " +
                                               std::to_string(bits) + " bits");
                        }
                        put_le(out, static_cast<uint64_t>(*v), st.unit);
                    }
                    break;
                case StmtKind::Record:
                    put_le(out, st.bytes.size(), 2);
                    out += st.bytes;
                    break;
                case StmtKind::Text:
                    out += st.bytes;
                    break;
                case StmtKind::Strings:
                    for (const Pooled& p : pool_) {
                        put_le(out, p.bytes.size(), 2);
                        out += p.bytes;
                    }
                    break;
            }
        }
        image.assign(out.begin(), out.end());
    }

    void emit_instr(const Stmt& st, std::string& out) {
        const OpcodeInfo& op = *st.op;
        out += static_cast<char>(op.byte);
        if (op.size == 0) return;
        if (op.kind == OperandKind::Real) {
            put_le(out, st.real_bits, 4);
            return;
        }
        std::optional<int64_t> v;
        if (st.pooled >= 0)
            v = pool_[st.pooled].offset;
        else
            v = eval(st.expr, true, st.line);
        if (!v) {
            put_le(out, 0, op.size);
            return;
        }
        const int64_t lo = op.size == 4 ? INT32_MIN : 0;
        const int64_t hi = (int64_t{1} << (8 * op.size)) - 1;
        if (*v < lo || *v > hi) {
            error(st.line, "value " + std::to_string(*v) + " does not fit in the " +
                               std::to_string(8 * op.size) + "-bit operand of '" + op.mnemonic +
                               "' (" + std::to_string(lo) + ".." + std::to_string(hi) + ")");
        }
        put_le(out, static_cast<uint64_t>(*v), op.size);
    }

    const CommandNames& commands_;
    const AsmOptions& options_;
    int numbered_line_ = 0;
    std::vector<Stmt> stmts_;
    std::unordered_map<std::string, size_t> labels_;
    std::unordered_map<std::string, Equate> equates_;
    std::unordered_map<std::string, int64_t> equate_values_;
    std::vector<Pooled> pool_;
    std::map<std::string, int> pool_index_;
    int strings_line_ = 0;
    std::vector<AsmMessage> errors_;
    std::set<int> faulty_lines_;
};

}  // namespace

AsmResult assemble(std::string_view source, const CommandNames& commands) {
    return assemble(source, AsmOptions{}, commands);
}

AsmResult assemble(std::string_view source, const AsmOptions& options,
                   const CommandNames& commands) {
    AsmResult result = Assembler(commands, options).run(source);
    std::stable_sort(result.errors.begin(), result.errors.end(),
                     [](const AsmMessage& a, const AsmMessage& b) { return a.line < b.line; });
    return result;
}

}  // namespace tarv
