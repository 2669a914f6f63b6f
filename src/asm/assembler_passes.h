// The assembler's statements and its passes over them: parsing lines into
// statements (assembler_parse.cpp), the argument check and the driver
// (assembler.cpp), layout and output (assembler_emit.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "asm/assembler.h"
#include "asm/assembler_check.h"
#include "vm/opcode_info.h"

namespace tarv::asm_pass {

constexpr size_t kMaxErrors = 100;
constexpr int32_t kLinenoId = 22;              // the command that sets the line fault reports show
constexpr int64_t kMaxImageSize = 0x7FFFFFFF;  // image sizes and offsets are signed 32-bit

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

    AsmResult run(std::string_view source);

  private:
    // The first error of each line is kept; a later one on the same line
    // (a cascade of the first) is not.
    void error(int line, std::string text);

    // ------------------------------------------------------------ parsing

    void parse_line(std::string_view raw, int line);
    void define_label(std::string name, int line);
    bool check_new_symbol(const std::string& name, int line);
    void statement(const std::string& head, std::string_view rest, int line);
    // "pushi LINE" and "cmd lineno" ahead of the first code of a source
    // line, so that fault reports at run time name the line.
    void number_line(int line);
    static Stmt make_instr(int line);
    void instruction(const OpcodeInfo* op, const std::string& name,
                     const std::vector<std::string_view>& args, int line);
    // `push X`: the operand's form picks the opcode.
    void generic_push(std::string_view a, int line);
    static bool looks_real(std::string_view a);
    bool parse_real(std::string_view a, uint32_t& bits, int line);
    bool pool_literal(std::string_view a, int& index, int line);
    std::optional<std::string> string_literal(std::string_view a, int line);
    bool parse_expr(std::string_view a, Expr& expr, int line);
    void directive(const std::string& name, const std::vector<std::string_view>& args,
                   std::string_view rest, int line);

    // ------------------------------------------------------------ values

    // With `final` every symbol must resolve; otherwise an unresolved symbol
    // (a label not placed yet) just gives no value.
    std::optional<int64_t> eval(const Expr& e, bool final, int line, int depth = 0);
    std::optional<int64_t> symbol_value(const std::string& name, bool final, int line, int depth);

    // ------------------------------------------------------------ argument check

    // `goto next` pushes the label's offset as a number, which no jump
    // takes: the label must be pushed as a label, `goto @next`.
    void check_jump_labels();
    // The statements as the argument check follows them. A faulty line is
    // opaque: what it would have pushed is not known.
    StackProgram stack_program();
    template <typename LabelOf>
    StackStep stack_step(const Stmt& st, const LabelOf& label_of, StackProgram& p);
    // The values a pushed string record's embeds pop; -1 when the record
    // is not known.
    template <typename LabelOf>
    int string_pops(const Stmt& st, const LabelOf& label_of) const;

    // ------------------------------------------------------------ layout and output

    // Chooses open widths (the smallest that holds a value known at this
    // point, else 32 bits) and gives every statement its offset.
    // False when the image would grow too large to emit.
    bool layout();
    void choose_width(Stmt& st);
    void emit(std::vector<uint8_t>& image);
    void emit_instr(const Stmt& st, std::string& out);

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

}  // namespace tarv::asm_pass
