/*
 * Assembles script source into an object image and reports errors, at most one per source line.
 * Assembler::run parses the source line by line. It then builds a StackProgram for the argument
 * checker: one step per statement, with faulty lines as opaque steps and the labels whose use the
 * checker cannot follow marked as escaping. After that it lays out and emits the image, and
 * discards the image if any error was recorded. builtin_command_names backs the command lookups
 * with the machine's command rows and notes.
 */
#include "asm/assembler.h"

#include <algorithm>

#include "asm/assembler_passes.h"
#include "asm/assembler_text.h"
#include "vm/command_notes.h"
#include "vm/command_set.h"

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
        // Commands that pop their own arguments get no shape, so the checker leaves them
        // unchecked.
        if (!row || row->pops_own_args()) return std::nullopt;
        const CommandNote* note = find_command_note(id);
        return CommandShape{row->signature, row->pushes_result, note ? note->args : ""};
    };
    return names;
}

namespace asm_pass {

using namespace asm_text;

AsmResult Assembler::run(std::string_view source) {
    int line_no = 0;
    size_t pos = 0;
    while (pos <= source.size() && errors_.size() < kMaxErrors) {
        size_t end = source.find('\n', pos);
        if (end == std::string_view::npos) end = source.size();
        parse_line(source.substr(pos, end - pos), ++line_no);
        pos = end + 1;
    }
    // Both checks run only when a shape lookup is supplied; they read the parsed statements, not
    // the image.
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

void Assembler::error(int line, std::string text) {
    // A line already in faulty_lines_ fails the insert, so only the first error of each line is
    // kept.
    if (errors_.size() >= kMaxErrors || !faulty_lines_.insert(line).second) return;
    errors_.push_back({line, std::move(text)});
}

void Assembler::check_jump_labels() {
    for (size_t i = 0; i < stmts_.size(); ++i) {
        const Stmt& st = stmts_[i];
        // A command written with own_args arguments takes them from the own_args statements just
        // before it, so the jump target is the first of those. With own_args 2 at i = 7, that is
        // stmts_[5]. The size test skips commands with too few statements before them.
        if (st.own_args == 0 || size_t(st.own_args) > i || st.expr.terms.size() != 1) continue;
        const int64_t id = st.expr.terms[0].number;
        if (id != command_id::kGotoAlt && id != command_id::kGoto && id != command_id::kIfGoto &&
            id != command_id::kNifGoto) {
            continue;
        }
        const Stmt& target = stmts_[i - size_t(st.own_args)];
        // A bare label after pushi pushes the label's offset as a plain number, not a jump label,
        // so the jump could not be followed.
        if (target.family == "pushi" && target.expr.terms.size() == 1 &&
            target.expr.terms[0].is_symbol && labels_.count(target.expr.terms[0].symbol)) {
            const std::string& label = target.expr.terms[0].symbol;
            error(st.line, "a jump takes its label pushed as a label: write @" + label + " ('" +
                               label + "' alone pushes its offset as a number)");
        }
    }
}

StackProgram Assembler::stack_program() {
    StackProgram p;
    std::unordered_map<size_t, int> label_no;
    for (size_t i = 0; i < stmts_.size(); ++i) {
        // Labels are numbered 0, 1, 2… in source order; these numbers index escapes and the
        // checker's per-label states.
        if (stmts_[i].kind == StmtKind::Label) label_no[i] = static_cast<int>(label_no.size());
    }
    p.escapes.assign(label_no.size(), false);
    auto label_of = [&](const Term& t) {
        auto it = t.is_symbol ? labels_.find(t.symbol) : labels_.end();
        // Yields -1 for a number term or a symbol that is not a label.
        return it == labels_.end() ? -1 : label_no[it->second];
    };
    auto escape_labels = [&](const Expr& e) {
        for (const Term& t : e.terms) {
            if (int l = label_of(t); l >= 0) p.escapes[size_t(l)] = true;
        }
    };
    // A label used in an equate can reach code by paths the checker does not follow, so it
    // escapes.
    for (const auto& [name, equate] : equates_) escape_labels(equate.expr);

    auto faulty = faulty_lines_.begin();
    for (size_t i = 0; i < stmts_.size(); ++i) {
        const Stmt& st = stmts_[i];
        // Each faulty line becomes an Opaque step once the walk reaches its line, so the checker
        // forgets the stack there.
        for (; faulty != faulty_lines_.end() && *faulty <= st.line; ++faulty) {
            p.steps.push_back({StackStep::Kind::Opaque, *faulty});
        }
        for (const Expr& e : st.items) escape_labels(e);
        // The statement of a faulty line adds no step of its own, but the labels it names still
        // escape.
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
StackStep Assembler::stack_step(const Stmt& st, const LabelOf& label_of, StackProgram& p) {
    using K = StackStep::Kind;
    StackStep step{K::Push, st.line};
    const OpcodeInfo* op = st.op ? st.op : find_opcode(st.family, 4);
    // A label pushed alone is followed to the jump that takes it; any
    // other use of a label lets the code be reached in ways not followed.
    const bool lone_label =
        st.expr.terms.size() == 1 && !st.expr.terms[0].negative && label_of(st.expr.terms[0]) >= 0;
    // Only a lone, non-negated label given to a label push other than call stays followable; every
    // other label use escapes.
    if (op->kind != OperandKind::Label || !lone_label || std::string_view(op->family) == "call") {
        for (const Term& t : st.expr.terms) {
            if (int l = label_of(t); l >= 0) p.escapes[size_t(l)] = true;
        }
    }
    if (op->byte >= opcode::kOperatorFirst && op->byte <= opcode::kOperatorLast) {
        step.kind = K::Operator;
        // Operators are stored as 0-based offsets from opcode::kOperatorFirst.
        step.op = static_cast<uint8_t>(op->byte - opcode::kOperatorFirst);
    } else if (op->command >= 0) {
        step.kind = K::Command;
        step.command = op->command;
    } else if (op->kind == OperandKind::Command) {
        std::optional<int64_t> id = eval(st.expr, false, st.line);
        // A command id that cannot be evaluated leaves the step Opaque.
        step.kind = id ? K::Command : K::Opaque;
        step.command = static_cast<int32_t>(id.value_or(0));
        step.own_args = st.own_args;
    } else if (std::string_view(op->family) == "call") {
        step.kind = K::Call;
        // Setting computed_targets makes the checker skip the flow check and keep only its
        // per-line counts.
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

template <typename LabelOf>
int Assembler::string_pops(const Stmt& st, const LabelOf& label_of) const {
    // The bytes come from the string pool or, for a lone label, from the first non-label statement
    // after it, and only when that statement is a record.
    const std::string* bytes = st.pooled >= 0 ? &pool_[size_t(st.pooled)].bytes : nullptr;
    if (!bytes && st.expr.terms.size() == 1 && label_of(st.expr.terms[0]) >= 0) {
        for (size_t i = labels_.at(st.expr.terms[0].symbol); i < stmts_.size(); ++i) {
            if (stmts_[i].kind == StmtKind::Label) continue;
            if (stmts_[i].kind == StmtKind::Record) bytes = &stmts_[i].bytes;
            break;
        }
    }
    // -1 means the pop count is unknown; the checker then forgets the stack at this push.
    if (!bytes) return -1;
    int pops = 0;
    // Each 0x09 counts one pop. Each 0x0A counts one pop only when its 12 following bytes are all
    // present. 0x07 and 0x08 skip 4 and 16 bytes. For example, 0x09 'x' 0x0A followed by 12 bytes
    // gives 2.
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

}  // namespace asm_pass

AsmResult assemble(std::string_view source, const CommandNames& commands) {
    return assemble(source, AsmOptions{}, commands);
}

AsmResult assemble(std::string_view source, const AsmOptions& options,
                   const CommandNames& commands) {
    AsmResult result = asm_pass::Assembler(commands, options).run(source);
    // The run records errors in the order it finds them, parse errors before check errors; a
    // stable sort orders them by line.
    std::stable_sort(result.errors.begin(), result.errors.end(),
                     [](const AsmMessage& a, const AsmMessage& b) { return a.line < b.line; });
    return result;
}

}  // namespace tarv
