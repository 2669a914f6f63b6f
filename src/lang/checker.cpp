/*
 * Checks a command call against its command's row. The number of arguments must equal the length
 * of the row's signature string, and each argument expression must fit the signature letter at its
 * position. Commands that pop their own arguments skip both checks. A call whose result is used
 * must name a command that pushes one. Messages quote the command's name and spell out the
 * expected arguments, using the command's note when it has non-empty argument text and the
 * signature letters otherwise.
 */
#include "lang/checker.h"

#include <cstring>

#include "vm/command_notes.h"

namespace tarv::lang {
namespace {

// Used in messages for each signature letter; any letter not listed reads as "value".
const char* kind_word(char kind) {
    switch (kind) {
        case 'i': return "integer";
        case 'r': return "real";
        case 's': return "text";
        case 'b': return "variable";
        case 'l': return "variable or element";
        default: return "value";
    }
}

bool is_number_literal(const Expr& e) {
    return e.kind == Expr::Kind::Int || e.kind == Expr::Kind::Real;
}

}  // namespace

// The check looks only at the expression's kind, since types are not known here. 'b' takes only a
// variable with no indices; 'l' takes any variable, indexed or not. Numeric kinds reject text, a
// label value and none, so a variable, command or operator expression passes. Text rejects number
// literals but passes the same open kinds. An unknown letter accepts anything.
bool argument_fits(char kind, const Expr& e) {
    switch (kind) {
        case 'b':
            return e.kind == Expr::Kind::Var && e.args.empty();
        case 'l':
            return e.kind == Expr::Kind::Var;
        case 'i':
        case 'r':
            return e.kind != Expr::Kind::String && e.kind != Expr::Kind::Label &&
                   e.kind != Expr::Kind::None;
        case 's':
            return !is_number_literal(e) && e.kind != Expr::Kind::Label &&
                   e.kind != Expr::Kind::None;
        default:
            return true;
    }
}

std::string expected_arguments(const CommandRow& row) {
    const CommandNote* note = find_command_note(row.id);
    // The note's argument text replaces the spelled-out signature when it has at least one
    // character.
    if (note && note->args && *note->args) return note->args;
    std::string out;
    for (const char* k = row.signature ? row.signature : ""; *k; ++k) {
        if (!out.empty()) out += ", ";
        out += kind_word(*k);
    }
    return out;
}

std::optional<std::string> check_command_call(const CommandRow& row, const std::vector<Expr>& args,
                                              bool as_value) {
    const std::string name = std::string("'") + row.name + "'";
    if (as_value && !row.pushes_result) return name + " gives no value";
    // Commands that pop their own arguments take any number of them, so neither the count nor the
    // kinds are checked.
    if (row.pops_own_args()) return std::nullopt;
    const size_t want = std::strlen(row.signature);
    // Example with no note: signature "is" and three arguments give "'name' takes 2 arguments
    // (integer, text) but is given 3".
    if (args.size() != want) {
        std::string text = name + " takes " + std::to_string(want) +
                           (want == 1 ? " argument" : " arguments");
        if (want > 0) text += " (" + expected_arguments(row) + ")";
        return text + " but is given " + std::to_string(args.size());
    }
    // Only the first argument that does not fit is reported, numbered from 1.
    for (size_t i = 0; i < want; ++i) {
        if (!argument_fits(row.signature[i], args[i])) {
            return "argument " + std::to_string(i + 1) + " of " + name + " must be a " +
                   kind_word(row.signature[i]) + " (" + name + " takes " +
                   expected_arguments(row) + ")";
        }
    }
    return std::nullopt;
}

}  // namespace tarv::lang
