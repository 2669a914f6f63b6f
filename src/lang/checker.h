// The check of a command call against the command's row: the number of
// arguments and, for each, whether it can be of the kind the command takes
// (a variable where it takes a variable, no text where it takes a number,
// no number where it takes text). The compiler reports what this finds; the
// decompiler writes a call only where it finds nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lang/ast.h"
#include "vm/command_set.h"

namespace tarv::lang {

// Why the call cannot be compiled, or nothing when it can. `as_value`: the
// call's result is used.
std::optional<std::string> check_command_call(const CommandRow& row, const std::vector<Expr>& args,
                                              bool as_value);

// "frame, x, y, name, ..." or the signature's kinds spelled out.
std::string expected_arguments(const CommandRow& row);

// True when `e` may stand where an argument of `kind` (a signature letter)
// goes.
bool argument_fits(char kind, const Expr& e);

}  // namespace tarv::lang
