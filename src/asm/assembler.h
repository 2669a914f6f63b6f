// The script assembler: turns assembly source (UTF-8 text, one statement a
// line) into an object-file image. Every opcode is written by its mnemonic
// from the opcode table; labels, label differences, string records with the
// embed codes, commands by name and raw data are supported. docs/assembler.md
// describes the language.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

// The arguments a command takes, for the check that a command written with
// its arguments (`NAME a, b, ...`) is given as many as it takes.
struct CommandShape {
    std::string signature;       // argument kinds in push order, as in command_set.h
    bool pushes_result = false;  // for some arguments at least
    std::string arg_names;       // "frame, x, y": one name a kind, for messages
};

// How command names and ids are looked up. The default reads the machine's
// command rows; tests may supply their own.
struct CommandNames {
    std::function<std::optional<int32_t>(std::string_view name)> id_of;
    std::function<const char*(int32_t id)> name_of;  // null when the id has no name
    // Nothing for a command whose argument count depends on its values or
    // is not known: such a command is not checked. Without the function no
    // command is.
    std::function<std::optional<CommandShape>(int32_t id)> shape_of;
};
CommandNames builtin_command_names();

struct AsmMessage {
    int line;  // 1-based source line
    std::string text;
};

struct AsmResult {
    std::vector<uint8_t> image;
    std::vector<AsmMessage> errors;
    bool ok() const { return errors.empty(); }
};

struct AsmOptions {
    // Each source line's code starts with "pushi LINE" and "cmd lineno", so
    // that errors at run time name the source line.
    bool line_numbers = false;
};

// Assembles `source`. On errors the image is empty and `errors` lists them in
// line order, the first error of every faulty line.
AsmResult assemble(std::string_view source, const CommandNames& commands = builtin_command_names());
AsmResult assemble(std::string_view source, const AsmOptions& options,
                   const CommandNames& commands = builtin_command_names());

// The string-literal body (without the quotes) turned into record bytes:
// UTF-8 text converted to Shift_JIS, escapes and embed codes applied.
// Returns nothing and sets `error` when the text is malformed.
std::optional<std::string> encode_string_literal(std::string_view body, std::string& error);

}  // namespace tarv
