// The syntax tree of the script language: expressions that push values and
// statements that consume them, each with the place in the source it came
// from. docs/language.md describes the language.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarv::lang {

struct SourcePos {
    int file = 0;  // index into the compile's file list
    int line = 0;  // 1-based
    int column = 0;
};

// An operand width written in the source or chosen by the compiler: 0 lets
// the compiler choose.
enum class Width : uint8_t { Auto = 0, W8 = 1, W16 = 2, W32 = 4 };

struct Expr {
    enum class Kind : uint8_t {
        Int,      // value
        Real,     // bits (IEEE single)
        String,   // text: the record's bytes
        Var,      // var, with args as the indices (x, then y)
        Label,    // name: the label's offset as a value (@NAME)
        None,     // the untyped value
        Unary,    // op (kOpNeg) on args[0]
        Binary,   // op on args[0], args[1]
        Command,  // command id with args
        Call,     // call name (a label) with args
    };
    Kind kind = Kind::Int;
    SourcePos pos;
    int64_t value = 0;
    uint32_t bits = 0;
    int32_t var = 0;
    int op = 0;
    int32_t command = 0;
    std::string text;  // string bytes, label or command name
    std::vector<Expr> args;
    int depth = 1;  // levels of the tree down from here (1: a leaf)
};

struct Stmt;
using Block = std::vector<Stmt>;

struct Stmt {
    enum class Kind : uint8_t {
        Expr,      // a command or call whose result (if any) stays on the stack
        Push,      // push e1, e2, ...: values left on the stack
        Assign,    // target op value: op is kOpSet, kOpAddSet, kOpSubSet
        Step,      // target++ or target--: op is kOpInc or kOpDec
        Label,     // name:
        Goto,      // goto name
        IfGoto,    // if (cond) goto name       (jumps when cond is non-zero)
        Unless,    // unless (cond) goto name   (jumps when cond is the integer 0)
        If,        // if (cond) body [else other]
        While,     // while (cond) body
        For,       // for (init; cond; step) body
        Break,
        Continue,
        Return,    // return [value]
        Global,    // global target
        Asm,       // asm mnemonic operand
        AsmBytes,  // asm byte ...
        AsmStr,    // asm str "..."
        Block,     // { ... }
        Nothing,   // declarations: no code
    };
    Kind kind = Kind::Nothing;
    SourcePos pos;
    SourcePos end_pos;  // the closing brace of a body, for its code
    int op = 0;
    std::string name;                  // label, mnemonic
    std::vector<Expr> exprs;           // target/value, condition, push list, operand
    std::vector<uint8_t> bytes;        // AsmBytes, AsmStr
    Block body, other, init, step;     // structured forms
    bool has_else = false;
    // Asm operand: a label name, a number, a real or a command.
    enum class Operand : uint8_t { None, Number, Real, LabelName } operand = Operand::None;
};

}  // namespace tarv::lang
