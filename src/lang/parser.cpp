/*
 * A recursive-descent parser that turns the tokens of one file into a Block of statements,
 * resolving names and string literals as it goes through the shared ParseState. parse_file loads
 * the text through state.load, records the path and text, tokenizes and runs a Parser. #include
 * calls parse_file again one level deeper and places the included statements in a Block statement.
 * fail records a message and throws Failed; statement() catches it and recover() skips to the
 * statement's end, so one run can report many errors. A var or const is known only from its
 * declaration onward, since lookups read the state at parse time, and nesting of statements and
 * expressions is bounded.
 */
#include "lang/parser.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>

#include "asm/assembler.h"
#include "common/sjis.h"
#include "lang/checker.h"
#include "lang/lexer.h"
#include "vm/command_set.h"
#include "vm/opcode_info.h"

namespace tarv::lang {
namespace {

// Includes nested more deeply than this are rejected, which also stops a file that includes
// itself.
constexpr int kMaxIncludeDepth = 32;
// Nesting the compiler takes: expressions (also long chains such as
// a + b + c + ...) and blocks. The code that walks the tree recurses.
constexpr int kMaxExprDepth = 1000;
constexpr int kMaxNesting = 1000;
// Beyond this count, error() and encode_literal drop further messages, but parsing goes on.
constexpr size_t kMaxErrors = 200;
constexpr int64_t kIntMin = -2147483648LL;
// Operands span the signed 32-bit minimum up to the unsigned 32-bit maximum, so both -1 and
// 4294967295 are accepted.
constexpr int64_t kIntMax = 4294967295LL;  // 32-bit operands also take unsigned values

// Words the language keeps for itself; a variable, constant or label may not
// take them.
const std::set<std::string, std::less<>> kWords = {
    "var", "const", "if", "else", "unless", "while", "for", "break", "continue", "goto",
    "return", "global", "push", "asm", "call", "none", "bits", "include", "pop"};

// A higher precedence binds more tightly.
struct BinaryOp {
    const char* symbol;
    int precedence;
    int op;
};
// Precedences run from 1 to 10. Each operator is left-associative because expression() reads the
// right operand at precedence + 1, so a - b - c becomes (a - b) - c.
constexpr BinaryOp kBinary[] = {
    {"||", 1, kOpLogicalOr}, {"&&", 2, kOpLogicalAnd}, {"|", 3, kOpOr},  {"^", 4, kOpXor},
    {"&", 5, kOpAnd},        {"==", 6, kOpEq},         {"!=", 6, kOpNe}, {"<", 7, kOpLt},
    {">", 7, kOpGt},         {"<=", 7, kOpLe},         {">=", 7, kOpGe}, {"<<", 8, kOpShl},
    {">>", 8, kOpShr},       {"+", 9, kOpAdd},         {"-", 9, kOpSub}, {"*", 10, kOpMul},
    {"/", 10, kOpDiv},       {"%", 10, kOpMod},        {"\\", 10, kOpIntDiv},
};

// "v12" names variable 12.
std::optional<int32_t> numbered_var(std::string_view name) {
    // from_chars must consume every character after 'v', so "v", "v12a" and "vx" are rejected. It
    // reads a sign, so "v-1" gives a negative id and is rejected. Ids above 65535 pass here;
    // callers check that limit.
    if (name.size() < 2 || name[0] != 'v') return std::nullopt;
    int32_t id = 0;
    const auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), id);
    if (ec != std::errc() || end != name.data() + name.size() || id < 0) return std::nullopt;
    return id;
}

// The directory keeps its trailing slash. A path without a slash gives an empty string, so an
// included name is then used as written.
std::string dir_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// One Parser reads one file. k_ indexes toks_, which always ends with an End token.
class Parser {
  public:
    Parser(ParseState& state, std::vector<Token> tokens, int file, int depth)
        : st_(state), toks_(std::move(tokens)), file_(file), depth_(depth) {}

    void run(Block& out) {
        while (!at_end()) {
            const size_t before = k_;
            if (auto s = statement()) out.push_back(std::move(*s));
            if (k_ == before) ++k_;  // never stall on a token nothing takes
        }
    }

  private:
    // ------------------------------------------------------------ tokens
    const Token& tok() const { return toks_[k_]; }
    // Positions past the end are clamped to the last token, End, so a lookahead never reads out of
    // range.
    const Token& peek(size_t n = 1) const { return toks_[std::min(k_ + n, toks_.size() - 1)]; }
    bool at_end() const { return tok().kind == Token::Kind::End; }
    bool is(std::string_view punct) const {
        return tok().kind == Token::Kind::Punct && tok().text == punct;
    }
    bool is_word(std::string_view word) const {
        return tok().kind == Token::Kind::Ident && tok().text == word;
    }
    bool accept(std::string_view punct) {
        if (!is(punct)) return false;
        ++k_;
        return true;
    }

    // Carries no data: the message is already stored by fail(), and the exception only unwinds to
    // statement().
    struct Failed {};

    [[noreturn]] void fail(const SourcePos& pos, std::string text) {
        error(pos, std::move(text));
        throw Failed{};
    }
    void error(const SourcePos& pos, std::string text) {
        // The message is recorded only while fewer than kMaxErrors are stored.
        if (st_.errors.size() < kMaxErrors) st_.errors.push_back({pos, std::move(text)});
    }
    std::string shown(const Token& t) const {
        switch (t.kind) {
            case Token::Kind::End: return "the end of the file";
            case Token::Kind::String: return "a string";
            default: return "'" + t.text + "'";
        }
    }
    void expect(std::string_view punct, const char* what = nullptr) {
        if (accept(punct)) return;
        // For example, expect(")") at a ';' gives "expected ')', found ';'".
        fail(tok().pos, "expected '" + std::string(punct) + "'" +
                            (what ? std::string(" ") + what : std::string()) + ", found " +
                            shown(tok()));
    }
    std::string ident(const char* what) {
        // The lexer's own message for a Bad token is reported as is.
        if (tok().kind == Token::Kind::Bad) fail(tok().pos, tok().text);
        if (tok().kind != Token::Kind::Ident) fail(tok().pos, std::string("expected ") + what +
                                                                  ", found " + shown(tok()));
        return toks_[k_++].text;
    }
    // After an error: on to the end of the statement.
    void recover() {
        // depth counts braces opened since the error. A '}' at depth 0 is left for the enclosing
        // body to close. A ';' ends recovery only outside braces, and a braced block ends it at
        // its matching '}'.
        int depth = 0;
        while (!at_end()) {
            if (is("{")) ++depth;
            if (is("}")) {
                if (depth == 0) return;
                if (--depth == 0) {
                    ++k_;
                    return;
                }
            }
            if (is(";") && depth == 0) {
                ++k_;
                return;
            }
            ++k_;
        }
    }

    // ------------------------------------------------------------ statements
    std::optional<Stmt> statement() {
        // The only place Failed is caught, so an error anywhere inside a statement discards the
        // whole statement.
        try {
            return statement_or_throw();
        } catch (const Failed&) {
            recover();
            return std::nullopt;
        }
    }

    // A body in braces, or one statement.
    Block body(const char* what) {
        Block b;
        // A single unbraced statement uses statement_or_throw, so an error in it is recovered by
        // the enclosing statement and not here.
        if (!is("{")) {
            if (at_end()) fail(tok().pos, std::string("the body of ") + what + " is missing");
            b.push_back(statement_or_throw());
            return b;
        }
        ++k_;
        while (!is("}")) {
            // The end of input inside braces throws; recover() then stops at End, and run() ends
            // the file.
            if (at_end()) fail(tok().pos, std::string("the body of ") + what + " has no closing '}'");
            const size_t before = k_;
            if (auto s = statement()) b.push_back(std::move(*s));
            if (k_ == before) ++k_;
        }
        ++k_;
        return b;
    }

    Stmt statement_or_throw() {
        // Each statement level counts toward kMaxNesting, so deeply nested blocks fail here before
        // the recursion grows further.
        Nest nest(*this, tok().pos);
        // t stays bound to the statement's first token while k_ moves on, because toks_ is never
        // changed.
        const Token& t = tok();
        Stmt s;
        s.pos = t.pos;
        if (t.kind == Token::Kind::Bad) fail(t.pos, t.text);
        if (accept("#")) return directive(s);
        if (accept("{")) {
            s.kind = Stmt::Kind::Block;
            // Steps back onto the '{' so that body() sees the brace.
            --k_;
            s.body = body("a block");
            return s;
        }
        if (accept(";")) return s;  // an empty statement
        if (t.kind == Token::Kind::Ident) {
            const std::string& w = t.text;
            // The label test comes before every keyword test, so any non-reserved identifier
            // followed by ':' is a label.
            if (peek().kind == Token::Kind::Punct && peek().text == ":" && !kWords.count(w)) {
                s.kind = Stmt::Kind::Label;
                s.name = w;
                k_ += 2;
                return s;
            }
            if (w == "var") return var_decl(s);
            if (w == "const") return const_decl(s);
            // "goto" or "global" followed by '(' is not taken as that statement; it falls through
            // to simple() and is read as an expression.
            if (w == "goto" && peek().text != "(") {
                ++k_;
                s.kind = Stmt::Kind::Goto;
                s.name = ident("a label after 'goto'");
                expect(";");
                return s;
            }
            if (w == "if") return if_stmt(s);
            if (w == "unless") {
                ++k_;
                s.kind = Stmt::Kind::Unless;
                expect("(", "after 'unless'");
                s.exprs.push_back(expression());
                expect(")");
                // 'unless' has only the goto form; a body is not accepted.
                if (!is_word("goto")) fail(tok().pos, "'unless (...)' is followed by 'goto LABEL'");
                ++k_;
                s.name = ident("a label after 'goto'");
                expect(";");
                return s;
            }
            if (w == "while") {
                ++k_;
                s.kind = Stmt::Kind::While;
                expect("(", "after 'while'");
                s.exprs.push_back(expression());
                expect(")");
                s.body = body("'while'");
                // end_pos is the last token of the body, the closing '}' when braces were used.
                s.end_pos = toks_[k_ - 1].pos;
                return s;
            }
            if (w == "for") return for_stmt(s);
            if (w == "break" || w == "continue") {
                ++k_;
                s.kind = w == "break" ? Stmt::Kind::Break : Stmt::Kind::Continue;
                expect(";");
                return s;
            }
            if (w == "return") {
                ++k_;
                s.kind = Stmt::Kind::Return;
                if (!is(";")) s.exprs.push_back(expression());
                expect(";");
                return s;
            }
            if (w == "global" && peek().text != "(") {
                ++k_;
                s.kind = Stmt::Kind::Global;
                s.exprs.push_back(expression());
                // An indexed variable keeps kind Var (see postfix), so it passes this check too.
                if (s.exprs[0].kind != Expr::Kind::Var)
                    fail(s.exprs[0].pos, "'global' takes a variable");
                expect(";");
                return s;
            }
            if (w == "push") {
                ++k_;
                s.kind = Stmt::Kind::Push;
                // One or more values, separated by commas.
                do s.exprs.push_back(expression());
                while (accept(","));
                expect(";");
                return s;
            }
            if (w == "asm") return asm_stmt(s);
            // An 'else' only reaches here when no 'if' took it.
            if (w == "else") fail(t.pos, "'else' without an 'if'");
        }
        simple(s);
        expect(";", "after the statement");
        return s;
    }

    // An assignment, ++/--, or a command or call whose result, if any, stays
    // on the stack.
    void simple(Stmt& s) {
        s.pos = tok().pos;
        // Marks the statement's first token, so that primary() lets only a command standing there
        // give no value.
        statement_head_ = k_;
        // A command without arguments may be written without parentheses.
        if (tok().kind == Token::Kind::Ident && peek().kind == Token::Kind::Punct &&
            (peek().text == ";" || peek().text == ")") && !st_.vars.count(tok().text) &&
            !numbered_var(tok().text)) {
            if (const CommandRow* row = find_command_row(tok().text)) {
                Expr e;
                e.kind = Expr::Kind::Command;
                e.pos = tok().pos;
                e.command = row->id;
                e.text = row->name;
                ++k_;
                // Checked as a statement, so a command that gives no value is accepted.
                if (auto why = check_command_call(*row, e.args, false)) fail(e.pos, *why);
                s.kind = Stmt::Kind::Expr;
                s.exprs.push_back(std::move(e));
                return;
            }
        }
        Expr e = expression();
        static constexpr std::pair<const char*, int> kAssign[] = {
            {"=", kOpSet}, {"+=", kOpAddSet}, {"-=", kOpSubSet}};
        // Only a variable, indexed or not, may stand on the left, e.g. "v3 += 2".
        for (auto [sym, op] : kAssign) {
            if (is(sym)) {
                const SourcePos at = tok().pos;
                ++k_;
                if (e.kind != Expr::Kind::Var)
                    fail(at, std::string("'") + sym + "' needs a variable on its left");
                s.kind = Stmt::Kind::Assign;
                s.op = op;
                s.exprs.push_back(std::move(e));
                s.exprs.push_back(expression());
                return;
            }
        }
        if (is("++") || is("--")) {
            if (e.kind != Expr::Kind::Var)
                fail(tok().pos, "'" + tok().text + "' needs a variable");
            s.kind = Stmt::Kind::Step;
            s.op = is("++") ? kOpInc : kOpDec;
            ++k_;
            s.exprs.push_back(std::move(e));
            return;
        }
        // Any other expression would leave its value unused.
        if (e.kind != Expr::Kind::Command && e.kind != Expr::Kind::Call) {
            fail(e.pos, "this value is not used (assign it, or leave it on the stack with 'push')");
        }
        if (e.kind == Expr::Kind::Command) {
            const CommandRow& row = *find_command_row(e.command);
            // The message points at the first argument of the wrong kind, through call_error_pos.
            if (auto why = check_command_call(row, e.args, false)) fail(call_error_pos(row, e), *why);
        }
        s.kind = Stmt::Kind::Expr;
        s.exprs.push_back(std::move(e));
    }

    Stmt directive(Stmt& s) {
        const std::string word = ident("a directive after '#'");
        // A ';' after the file name is optional. A name starting with '/' is used as is; otherwise
        // it is taken relative to the including file's directory.
        if (word != "include") fail(s.pos, "unknown directive '#" + word + "' (known: #include)");
        if (tok().kind != Token::Kind::String) fail(tok().pos, "#include needs a file name in quotes");
        const std::string name = toks_[k_++].text;
        accept(";");
        if (depth_ >= kMaxIncludeDepth) fail(s.pos, "#include nested too deeply (an include cycle?)");
        const std::string path =
            !name.empty() && name[0] == '/' ? name : dir_of(st_.files[size_t(file_)]) + name;
        s.kind = Stmt::Kind::Block;
        // The included statements become the body of this Block statement, in place of the
        // #include.
        parse_file(st_, path, s.body, &s.pos, depth_ + 1);
        return s;
    }

    void check_new_name(const std::string& name, const SourcePos& pos) {
        // Names are shared by all files of the program, because the maps live in ParseState. A new
        // name may not clash with a keyword, a vN name, a command or an earlier declaration.
        if (kWords.count(name)) fail(pos, "'" + name + "' is a word of the language");
        if (numbered_var(name)) fail(pos, "'" + name + "' already names variable " + name.substr(1));
        if (find_command_row(name)) fail(pos, "'" + name + "' is the name of a command");
        if (st_.vars.count(name) || st_.consts.count(name))
            fail(pos, "'" + name + "' is declared already");
    }

    Stmt var_decl(Stmt& s) {
        // "var hp = 12;" and "var hp = v12;" both name variable 12. The statement is returned as
        // left by statement_or_throw, the same as an empty statement.
        ++k_;
        const SourcePos at = tok().pos;
        const std::string name = ident("a variable name after 'var'");
        check_new_name(name, at);
        expect("=", "and the variable's number");
        int64_t id = -1;
        if (tok().kind == Token::Kind::Int) {
            id = int_value(tok());
        } else if (tok().kind == Token::Kind::Ident && numbered_var(tok().text)) {
            id = *numbered_var(tok().text);
        } else {
            fail(tok().pos, "'var NAME = N;' names variable N: expected its number, found " +
                                shown(tok()));
        }
        // The error points at the number token before k_ moves past it.
        if (id < 0 || id > 0xFFFF) fail(tok().pos, "variable numbers run from 0 to 65535");
        ++k_;
        expect(";");
        // Takes effect from here on: uses before this line were already resolved or rejected.
        st_.vars[name] = int32_t(id);
        return s;
    }

    Stmt const_decl(Stmt& s) {
        // The value must come out of expression() as a literal: a number, a negated number, a
        // string, another constant or one in parentheses. "1 + 2" gives a Binary expression and is
        // rejected.
        ++k_;
        const SourcePos at = tok().pos;
        const std::string name = ident("a constant name after 'const'");
        check_new_name(name, at);
        expect("=");
        Expr e = expression();
        if (e.kind != Expr::Kind::Int && e.kind != Expr::Kind::Real && e.kind != Expr::Kind::String)
            fail(e.pos, "a constant is a number or a string");
        expect(";");
        // primary() copies this expression at each use and gives the copy the use's position.
        st_.consts[name] = std::move(e);
        return s;
    }

    Stmt if_stmt(Stmt& s) {
        // "if (x) goto L;" becomes IfGoto. In an else-if chain each further 'if' is parsed
        // recursively as the single statement of `other`.
        ++k_;
        expect("(", "after 'if'");
        s.exprs.push_back(expression());
        expect(")");
        if (is_word("goto")) {
            ++k_;
            s.kind = Stmt::Kind::IfGoto;
            s.name = ident("a label after 'goto'");
            expect(";");
            return s;
        }
        s.kind = Stmt::Kind::If;
        s.body = body("'if'");
        s.end_pos = toks_[k_ - 1].pos;
        if (is_word("else")) {
            ++k_;
            s.has_else = true;
            if (is_word("if")) {
                Stmt inner;
                inner.pos = tok().pos;
                s.other.push_back(if_stmt(inner));
            } else {
                s.other = body("'else'");
            }
        }
        return s;
    }

    Stmt for_stmt(Stmt& s) {
        // init and step are optional simple statements, but the condition is required: "for (;;)"
        // fails with "expected a value, found ';'".
        ++k_;
        s.kind = Stmt::Kind::For;
        expect("(", "after 'for'");
        if (!is(";")) {
            Stmt init;
            simple(init);
            s.init.push_back(std::move(init));
        }
        expect(";");
        s.exprs.push_back(expression());
        expect(";");
        if (!is(")")) {
            Stmt step;
            simple(step);
            s.step.push_back(std::move(step));
        }
        expect(")");
        s.body = body("'for'");
        s.end_pos = toks_[k_ - 1].pos;
        return s;
    }

    // asm MNEMONIC [OPERAND];  asm byte N, ...;  asm str "...";
    Stmt asm_stmt(Stmt& s) {
        // Forms: a mnemonic with its operand, "byte" with a list of values, or "str" with a
        // string.
        ++k_;
        const SourcePos at = tok().pos;
        std::string m = ident("an instruction after 'asm'");
        if (m == "byte") {
            s.kind = Stmt::Kind::AsmBytes;
            do {
                const int64_t v = signed_int("a byte");
                // Negative bytes wrap to their two's-complement form, e.g. -1 is stored as 0xFF.
                if (v < -128 || v > 255) fail(toks_[k_ - 1].pos, "a byte holds -128 to 255");
                s.bytes.push_back(uint8_t(v));
            } while (accept(","));
            expect(";");
            return s;
        }
        if (m == "str") {
            s.kind = Stmt::Kind::AsmStr;
            if (tok().kind != Token::Kind::String) fail(tok().pos, "'asm str' takes a string");
            auto bytes = encode_literal(st_, tok().text, tok().pos);
            ++k_;
            // encode_literal has already reported the fault, so only unwinding is needed.
            if (!bytes) throw Failed{};
            if (bytes->size() > 0xFFFF) fail(at, "a string record holds at most 65535 bytes");
            s.bytes.assign(bytes->begin(), bytes->end());
            expect(";");
            return s;
        }
        if (is(".")) {
            ++k_;
            if (tok().kind != Token::Kind::Int) fail(tok().pos, "expected the operand width after '.'");
            // A mnemonic followed by '.' and an integer is joined, e.g. NAME . 2 becomes "NAME.2".
            m += "." + toks_[k_++].text;
        }
        const OpcodeInfo* op = find_opcode(m);
        // The entry found must carry exactly this spelling; any other result counts as unknown.
        if (!op || m != op->mnemonic) fail(at, "unknown instruction '" + m + "'");
        s.kind = Stmt::Kind::Asm;
        s.name = m;
        s.op = op->byte;
        switch (op->kind) {
            case OperandKind::None:
                break;
            case OperandKind::Int: {
                const int64_t v = signed_int("an integer");
                push_number(s, v, op->size);
                break;
            }
            case OperandKind::Real: {
                // unary() is used so that a negative real such as -1.5 is taken, while an integer
                // literal is rejected with a hint.
                Expr e = unary();
                if (e.kind == Expr::Kind::Int) {
                    fail(e.pos, "'pushr' takes a real (write 1.0, not 1)");
                }
                if (e.kind != Expr::Kind::Real) fail(e.pos, "'pushr' takes a real");
                s.operand = Stmt::Operand::Real;
                s.exprs.push_back(std::move(e));
                break;
            }
            case OperandKind::String:
            case OperandKind::Label:
                // An identifier is kept as a label name for the emitter to resolve; otherwise a
                // numeric offset is read.
                if (tok().kind == Token::Kind::Ident) {
                    Expr e;
                    e.kind = Expr::Kind::Label;
                    e.pos = tok().pos;
                    e.text = toks_[k_++].text;
                    s.operand = Stmt::Operand::LabelName;
                    s.exprs.push_back(std::move(e));
                } else {
                    push_number(s, signed_int("a label or an offset"), op->size);
                }
                break;
            case OperandKind::Variable:
                if (tok().kind == Token::Kind::Ident) {
                    // Declared names are looked up first, then the vN form.
                    auto it = st_.vars.find(tok().text);
                    std::optional<int32_t> id =
                        it != st_.vars.end() ? std::optional(it->second) : numbered_var(tok().text);
                    if (!id) fail(tok().pos, "unknown variable '" + tok().text + "'");
                    ++k_;
                    push_number(s, *id, op->size);
                } else {
                    push_number(s, signed_int("a variable number"), op->size);
                }
                break;
            case OperandKind::Command:
                if (tok().kind == Token::Kind::Ident) {
                    const CommandRow* row = find_command_row(tok().text);
                    if (!row) fail(tok().pos, "unknown command '" + tok().text + "'");
                    ++k_;
                    push_number(s, row->id, op->size);
                } else {
                    push_number(s, signed_int("a command"), op->size);
                }
                break;
        }
        expect(";");
        return s;
    }

    // The accepted range depends on the operand size: 4 takes kIntMin to kIntMax, 2 takes 0 to
    // 65535, 1 takes 0 to 255. For example, 300 at size 1 gives "operand 300 does not fit in 8
    // bits", pointed at the last token read.
    void push_number(Stmt& s, int64_t v, int size) {
        const int64_t lo = size == 4 ? kIntMin : 0;
        const int64_t hi = size == 4 ? kIntMax : size == 2 ? 0xFFFF : 0xFF;
        if (v < lo || v > hi) {
            fail(toks_[k_ - 1].pos, "operand " + std::to_string(v) + " does not fit in " +
                                        std::to_string(size * 8) + " bits");
        }
        Expr e;
        e.kind = Expr::Kind::Int;
        e.value = v;
        s.operand = Stmt::Operand::Number;
        s.exprs.push_back(std::move(e));
    }

    int64_t signed_int(const char* what) {
        // The lexer does not attach signs to numbers, so a minus arrives as its own token.
        const bool minus = accept("-");
        if (tok().kind != Token::Kind::Int)
            fail(tok().pos, std::string("expected ") + what + ", found " + shown(tok()));
        const int64_t v = int_value(tok());
        ++k_;
        // Only the upper limit is checked by int_value; callers such as push_number and bits()
        // check the lower one.
        return minus ? -v : v;
    }

    int64_t int_value(const Token& t) {
        std::string_view s = t.text;
        int base = 10;
        // "0x1F" is read in base 16 as 31, and "0b101" in base 2 as 5. "0x" alone is not longer
        // than 2 characters, so it is read in base 10 and fails at the 'x'.
        if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) base = 16;
        if (s.size() > 2 && s[0] == '0' && (s[1] == 'b' || s[1] == 'B')) base = 2;
        if (base != 10) s.remove_prefix(2);
        uint64_t v = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
        if (ec != std::errc() || end != s.data() + s.size() || v > uint64_t(kIntMax)) {
            fail(t.pos, "bad or too large number '" + t.text + "'");
        }
        return int64_t(v);
    }

    // Where a faulty call's message points: at the first argument of the
    // wrong kind, else at the command.
    static SourcePos call_error_pos(const CommandRow& row, const Expr& call) {
        // Argument kinds are compared only when the signature's length equals the argument count;
        // otherwise the message points at the command.
        if (row.signature && std::strlen(row.signature) == call.args.size()) {
            for (size_t i = 0; i < call.args.size(); ++i) {
                if (!argument_fits(row.signature[i], call.args[i])) return call.args[i].pos;
            }
        }
        return call.pos;
    }

    // ------------------------------------------------------------ expressions
    // Counts the parser's own recursion.
    struct Nest {
        Parser& p;
        Nest(Parser& parser, const SourcePos& pos) : p(parser) {
            // Undone before fail(), because the destructor does not run when the constructor
            // throws.
            if (++p.nesting_ > kMaxNesting) {
                --p.nesting_;
                p.fail(pos, "nested too deeply");
            }
        }
        ~Nest() { --p.nesting_; }
    };

    static void set_depth(Expr& e) {
        // The depth is one more than the deepest argument.
        int d = 0;
        for (const Expr& a : e.args) d = std::max(d, a.depth);
        e.depth = d + 1;
    }

    // Precedence climbing. In "1 + 2 * 3", the right side of '+' is read at precedence 10, which
    // takes "2 * 3", giving 1 + (2 * 3). In "a - b - c" the inner call stops at the second '-' (9
    // < 10), so the loop builds (a - b) - c.
    Expr expression(int min_prec = 1) {
        Nest nest(*this, tok().pos);
        Expr left = unary();
        for (;;) {
            const BinaryOp* found = nullptr;
            if (tok().kind == Token::Kind::Punct) {
                for (const BinaryOp& b : kBinary) {
                    if (tok().text == b.symbol) found = &b;
                }
            }
            if (!found || found->precedence < min_prec) return left;
            Expr e;
            e.kind = Expr::Kind::Binary;
            e.pos = tok().pos;
            e.op = found->op;
            ++k_;
            e.args.push_back(std::move(left));
            e.args.push_back(expression(found->precedence + 1));
            set_depth(e);
            // Left-associative chains grow in this loop rather than by recursion, so Nest does not
            // see them; this depth check does, e.g. a chain of more than 1000 additions.
            if (e.depth > kMaxExprDepth) fail(e.pos, "expression nested too deeply");
            left = std::move(e);
        }
    }

    Expr unary() {
        if (is("-")) {
            const SourcePos at = tok().pos;
            ++k_;
            // A minus written right before a number is part of the number.
            if (tok().kind == Token::Kind::Int || tok().kind == Token::Kind::Real) {
                Expr e = primary();
                e.pos = at;
                if (e.kind == Expr::Kind::Int) {
                    e.value = -e.value;
                    // -2147483648 is accepted, but -4294967295 is not.
                    if (e.value < kIntMin) fail(at, "number too small for 32 bits");
                } else {
                    // Flipping bit 31 of the float's bit pattern negates it; 0.0 becomes -0.0.
                    e.bits ^= 0x80000000u;
                }
                return e;
            }
            // Counts repeated minus signs such as "- - - x", which recurse through unary().
            Nest nest(*this, at);
            Expr e;
            e.kind = Expr::Kind::Unary;
            e.op = kOpNeg;
            e.pos = at;
            e.args.push_back(unary());
            set_depth(e);
            return e;
        }
        return postfix(primary());
    }

    Expr postfix(Expr e) {
        // Only variables take an index, "[i]" or "[i, j]"; the index expressions are held in args.
        if (e.kind == Expr::Kind::Var && is("[")) {
            ++k_;
            e.args.push_back(expression());
            if (accept(",")) e.args.push_back(expression());
            expect("]", "after the index");
            set_depth(e);
        }
        return e;
    }

    std::vector<Expr> call_args() {
        std::vector<Expr> args;
        expect("(");
        if (accept(")")) return args;
        do args.push_back(expression());
        while (accept(","));
        expect(")", "after the arguments");
        return args;
    }

    Expr primary() {
        const Token& t = tok();
        Expr e;
        e.pos = t.pos;
        switch (t.kind) {
            case Token::Kind::Int:
                e.kind = Expr::Kind::Int;
                e.value = int_value(t);
                ++k_;
                return e;
            case Token::Kind::Real: {
                e.kind = Expr::Kind::Real;
                float f = 0;
                // Parsed as a float, so the value is rounded to single precision, and its bit
                // pattern is then kept in bits.
                const auto [end, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), f);
                if (ec != std::errc() || end != t.text.data() + t.text.size())
                    fail(t.pos, "bad real number '" + t.text + "'");
                std::memcpy(&e.bits, &f, 4);
                ++k_;
                return e;
            }
            case Token::Kind::String: {
                e.kind = Expr::Kind::String;
                auto bytes = encode_literal(st_, t.text, t.pos);
                if (!bytes) throw Failed{};
                // Checked on the encoded bytes, not on the source text.
                if (bytes->size() > 0xFFFF) fail(t.pos, "a string holds at most 65535 bytes");
                e.text = std::move(*bytes);
                ++k_;
                return e;
            }
            case Token::Kind::Bad:
                // fail() does not return, so these cases do not fall through.
                fail(t.pos, t.text);
            case Token::Kind::End:
                fail(t.pos, "expected a value, found the end of the file");
            case Token::Kind::Punct:
                if (accept("(")) {
                    Expr inner = expression();
                    expect(")");
                    return inner;
                }
                if (accept("@")) {
                    e.kind = Expr::Kind::Label;
                    e.text = ident("a label after '@'");
                    return e;
                }
                fail(t.pos, "expected a value, found " + shown(t));
            case Token::Kind::Ident:
                break;
        }
        const std::string name = t.text;
        const size_t at = k_++;
        if (name == "none") {
            e.kind = Expr::Kind::None;
            return e;
        }
        // bits(N) builds a real from a raw 32-bit pattern. "bits" not followed by '(' goes on to
        // the name lookups below.
        if (name == "bits" && is("(")) {
            ++k_;
            const int64_t v = signed_int("the real's bit pattern");
            if (v < 0 || v > kIntMax) fail(e.pos, "bits() takes 32 bits");
            expect(")");
            e.kind = Expr::Kind::Real;
            e.bits = uint32_t(v);
            return e;
        }
        if (name == "call") {
            e.kind = Expr::Kind::Call;
            e.text = ident("a label after 'call'");
            e.args = call_args();
            set_depth(e);
            return e;
        }
        // Order of lookup: declared variables, constants, vN names, commands. check_new_name keeps
        // a declared name from clashing with the later ones.
        if (auto it = st_.vars.find(name); it != st_.vars.end()) {
            e.kind = Expr::Kind::Var;
            e.var = it->second;
            return e;
        }
        if (auto it = st_.consts.find(name); it != st_.consts.end()) {
            Expr c = it->second;
            c.pos = e.pos;
            return c;
        }
        if (auto id = numbered_var(name)) {
            if (*id > 0xFFFF) fail(e.pos, "variable numbers run from 0 to 65535");
            e.kind = Expr::Kind::Var;
            e.var = *id;
            return e;
        }
        if (const CommandRow* row = find_command_row(name)) {
            if (!is("(")) fail(tok().pos, "the command '" + name + "' is called with '(...)'");
            e.kind = Expr::Kind::Command;
            e.command = row->id;
            e.text = row->name;
            e.args = call_args();
            set_depth(e);
            // Only the command a statement starts with may give no value.
            const bool as_value = at != statement_head_;
            if (auto why = check_command_call(*row, e.args, as_value)) fail(call_error_pos(*row, e), *why);
            return e;
        }
        fail(e.pos, "unknown name '" + name + "'");
    }

    ParseState& st_;
    std::vector<Token> toks_;
    size_t k_ = 0;
    size_t statement_head_ = SIZE_MAX;  // the first token of the simple statement being read
    int nesting_ = 0;
    int file_;
    int depth_;
};

// The UTF-8 character starting at `i` (or one byte when malformed).
size_t utf8_length(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return std::min(len, s.size() - i);
}

}  // namespace

bool is_keyword(std::string_view word) {
    return kWords.count(word) > 0;
}

// Rewrites a string body before encode_string_literal does the final encoding. Escapes pass
// through, "{name}" embeds of declared variables become "{vN}", and non-ASCII characters either
// become \xHH escapes (when utf8_strings is set) or must have a Shift_JIS form. Errors return
// nullopt after being recorded.
std::optional<std::string> encode_literal(ParseState& state, const std::string& body,
                                          SourcePos pos) {
    auto report = [&](size_t at, std::string text) {
        SourcePos p = pos;
        // pos is the opening quote, so 1 is added to skip it. With the quote at column 10, a fault
        // at body index 3 is reported at column 14.
        p.column += int(at) + 1;
        if (state.errors.size() < kMaxErrors) state.errors.push_back({p, std::move(text)});
        return std::nullopt;
    };
    // Named variables in embeds become numbers; characters are checked one
    // by one so that a message can name the one Shift_JIS cannot hold.
    std::string out;
    for (size_t i = 0; i < body.size();) {
        const char c = body[i];
        if (c == '\\' && i + 1 < body.size()) {
            // The backslash and the next character are copied as a pair, so an escaped '{' never
            // starts an embed.
            out += body.substr(i, 2);
            i += 2;
            continue;
        }
        if (c == '{') {
            const size_t close = body.find('}', i);
            size_t end = i + 1;
            while (end < body.size() && (std::isalnum(static_cast<unsigned char>(body[end])) ||
                                         body[end] == '_'))
                ++end;
            // The name is only the identifier characters right after '{'. With hp declared as 12,
            // "{hp}" gives "{v12"; i then stops at '}', which is copied later as a plain
            // character, giving "{v12}".
            const std::string name = body.substr(i + 1, end - i - 1);
            auto it = state.vars.find(name);
            if (close != std::string::npos && it != state.vars.end()) {
                if (it->second > 9999) return report(i, "variable '" + name + "' (" +
                                                            std::to_string(it->second) +
                                                            ") has more than four digits for an embed");
                out += "{v" + std::to_string(it->second);
                i = end;
                continue;
            }
            // A '{' not followed by a declared name stays as written, so "{v3}" passes unchanged.
            out += c;
            ++i;
            continue;
        }
        const size_t len = utf8_length(body, i);
        if (len > 1 || static_cast<unsigned char>(c) >= 0x80) {
            const std::string ch = body.substr(i, len);
            if (state.utf8_strings) {
                char buf[8];
                for (char b : ch) {
                    // Each byte of the character becomes its own escape, so a two-byte character
                    // gives two \xHH escapes.
                    std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(b));
                    out += buf;
                }
            } else {
                // The character counts as having a Shift_JIS form only if converting it there and
                // back gives the same bytes.
                if (utf8_from_sjis(sjis_from_utf8(ch)) != ch) {
                    return report(i, "the character '" + ch +
                                         "' has no Shift_JIS form (a UTF-8 game is compiled "
                                         "with --utf8)");
                }
                out += ch;
            }
            i += len;
            continue;
        }
        out += c;
        ++i;
    }
    std::string error;
    std::optional<std::string> bytes = encode_string_literal(out, error);
    // Escape errors cannot be placed within the body, so they are reported one column past the
    // opening quote.
    if (!bytes) return report(0, error);
    return bytes;
}

void parse_file(ParseState& state, const std::string& path, Block& out, const SourcePos* from,
                int depth) {
    // Without a loader, or when loading fails, the file is reported as unreadable. A top-level
    // file has no `from`, so its error gets file -1.
    std::optional<std::string> text = state.load ? state.load(path) : std::nullopt;
    if (!text) {
        SourcePos p = from ? *from : SourcePos{};
        if (!from) p.file = -1;
        state.errors.push_back({p, "cannot read '" + path + "'"});
        return;
    }
    // The file's number is its index in state.files; state.texts is filled in step, and
    // SourcePos.file refers to both.
    const int file = int(state.files.size());
    state.files.push_back(path);
    state.texts.push_back(*text);
    Parser(state, tokenize(*text, file), file, depth).run(out);
}

}  // namespace tarv::lang
