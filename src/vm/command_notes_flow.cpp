// Notes of the commands 0-127: flow, subroutine frames, contexts,
// variables, the value pool.
#include "vm/command_note_groups.h"

namespace tarv {
namespace {

// The notes for ids 0-37 in ascending order; after 3 the next id is 17. Entries 0 and 1 share
// args, arg_notes and details and differ only in meaning, which names id 1 as the same command.
// Entries 21, 27, 28, 32 and 35 end after result_notes, so their codes and details stay "". Of
// this group, only 29 has a codes table: a head "tag|type" and ten rows for tags 0-9. Each
// arg_notes line starts with the names args gives. For 33, "variable, [height,] n" yields
// variable, height and n; for 20, "arguments..." loses its "..." and leaves arguments.
constexpr CommandNote kNotes[] = {
    {0, "label", "", "jump to the label (the same command as id 1)",
     "label: where to go on: a label value (pushed with `pushl`)", "", "",
     "Any other value is the fatal error \"パラメータが変です\" (place `goto`)."},
    {1, "label", "", "jump to the label",
     "label: where to go on: a label value (pushed with `pushl`)", "", "",
     "Any other value is the fatal error \"パラメータが変です\" (place `goto`)."},
    {2, "label, condition", "", "jump when the condition is the integer 0",
     "label: where to go when the jump is taken\n"
     "condition: the jump is taken when this is the integer 0; a real 0.0, a string or any "
     "other value never jumps",
     "", "",
     "When the jump is taken and the label is not a label value: fatal error "
     "\"パラメータがありません\" (place `ifgoto`); a label before the start of the script: "
     "\"飛び先がありません\"."},
    {3, "label, condition", "", "jump when the condition is a non-zero integer",
     "label: where to go when the jump is taken\n"
     "condition: the jump is taken when this is an integer other than 0; a value of any other "
     "type never jumps",
     "", "",
     "When the jump is taken and the label is not a label value: fatal error "
     "\"パラメータがありません\" (place `nifgoto`); a label before the start of the script: "
     "\"飛び先がありません\"."},
    {17, "", "", "return from a subroutine to the offset its call pushed", "", "", "",
     "Values the subroutine left on the stack above its frame stay there for the caller: this "
     "is how a subroutine hands back a result. Outside a subroutine: fatal error "
     "\"呼び出しのないreturnです\" (place `return`)."},
    {18, "", "", "end this context; it is removed after the current step", "", "", "",
     "The context's local variables and stacks go with it. Ending the main context (index 0) "
     "ends the game."},
    {19, "script name", "", "replace this context's script with another one and restart it",
     "script name: the name of the script to run, a string", "", "",
     "The new script starts at its beginning at this context's next step; the local variables "
     "and all stacks are emptied, global variables stay. "
     "The script NAME is read from the game data file `obj\\NAME.o` (the engine adds `obj\\` "
     "and `.o`). A script that cannot be read is the fatal error "
     "\"実行用ファイル(NAME)が読めませんでした\\nインストールしたフォルダに異常がないか\\n"
     "またはＣＤに異常がないか\\n確認し直してみてください\" (place `ファイル実行(1)`)."},
    {20, "script name, arguments...", "context index or -1",
     "start a script in a new context, passing the arguments by value",
     "script name: the script to run, a string value, pushed first\n"
     "arguments: any number of values after it, passed by value; the new script takes them "
     "with `argset`, the first `argset` getting the first argument (a subroutine's gets the "
     "last), and `argcount` counts them",
     "integer: the new context's index (0-255), to be compared with `ctxindex`; -1 when all "
     "256 contexts are in use (the arguments are then dropped)",
     "",
     "The new context runs alongside this one, after it in every pass of the scheduler, until "
     "it ends. The script NAME is read from the game data file `obj\\NAME.o`; one that cannot "
     "be read is the fatal error \"実行用ファイル(NAME)が読めませんでした\\n"
     "インストールしたフォルダに異常がないか\\nまたはＣＤに異常がないか\\n"
     "確認し直してみてください\" (place `ファイル実行(2)`). `exec` must be the value of an "
     "assignment, its target pushed first (`push $i, \"name\", 5`, `exec`, `set`): `exec` "
     "takes every entry above the target, which then receives the index."},
    {21, "", "context index", "this context's index", "",
     "integer: the index of the running context (0-255); the main script runs in context 0"},
    {22, "n", "line (n < 0 only)",
     "n >= 0 sets the line number that error reports show; n < 0 reads it",
     "n: the source line number to record (0 or more), or any negative number to read it",
     "integer, only when n is negative: the line number last recorded; -1 before any was "
     "recorded since the script was loaded. Nothing is left when n is 0 or more",
     "",
     "Error reports name this line after the place. `tarvkit asm --lines` records every "
     "source line this way."},
    {23, "value", "name or -1 (non-string only)",
     "a string sets the script name; anything else reads it",
     "value: a string to become this context's script name, or any other value (for instance "
     "an untyped `pushn`) to read it",
     "string, only when value is not a string: this context's script name (the NAME it was "
     "loaded by); -1 when it has none. Nothing is left when a string was given",
     "", "Error reports show the script name."},
    {24, "text", "", "set the window title",
     "text: the new title, a string of at most 256 bytes (the rest is cut); other values are "
     "ignored",
     "", "", ""},
    {25, "argument, parameter variable", "",
     "bind a subroutine parameter to a copy of the argument",
     "argument: the caller's argument, the last one not yet taken (the first `argset` of a "
     "subroutine takes the last argument pushed); a reference stays a reference\n"
     "parameter variable: the subroutine's variable that receives it, pushed by the "
     "subroutine just before `argset`",
     "", "",
     "A parameter that is not a variable is the fatal error "
     "\"代入先が変数になっていません\" (place `引数代入エラー`); the argument is then left where "
     "it was."},
    {26, "", "", "discard the innermost subroutine frame without jumping", "", "", "",
     "The arguments and values above the subroutine's frame are dropped and the call depth "
     "falls by one; the script goes on at the next statement, not at the return offset. "
     "Outside a subroutine: fatal error \"呼び出しのないdropframeです\" (place `dropframe`)."},
    {27, "", "label or 0", "the innermost return offset as a label; 0 outside subroutines", "",
     "label, the offset the innermost subroutine returns to; the integer 0 outside "
     "subroutines"},
    {28, "", "count", "the caller's arguments not yet taken by argset or argref", "",
     "integer: how many of the caller's arguments are still on the stack (after a call with "
     "three arguments 3, after one `argset` 2); 0 in the main script outside subroutines"},
    {29, "value", "type tag", "the value's type tag", "value: any value",
     "integer: the value's type tag, one of the table's",
     "tag|type\n0|untyped (an empty variable, `pushn`)\n1|integer\n2|real\n3|string\n"
     "4|variable\n5|reference\n6|label\n7|constant string\n8|label difference (a label minus "
     "a label)\n9|reference (a second form)",
     "Variables are read through, so a variable gives the tag of what it holds: a script "
     "normally sees 0, 1, 2, 3, 6 and 8."},
    {30, "argument variable, parameter variable", "",
     "bind a subroutine parameter as a reference to the argument's variable",
     "argument variable: the caller's argument, which must be a variable or an array element "
     "(pushed as a variable, not as its value)\n"
     "parameter variable: the subroutine's variable that becomes a reference to it; "
     "assignments to it then change the caller's variable",
     "", "",
     "A parameter that is not a variable is the fatal error "
     "\"代入先が変数になっていません\" (place `引数代入エラー`); an argument that is not a "
     "variable: \"参照する引数が変数になっていません\". Binding a variable to itself does "
     "nothing."},
    {31, "variable", "", "drop the reference the variable holds",
     "variable: a variable or array element, pushed as a variable", "", "",
     "The variable becomes untyped; the variable it referred to is not changed. A variable "
     "that holds no reference is left alone."},
    {32, "value", "integer", "the value converted to an integer", "value: a number or a string",
     "integer: the value as the integer kind reads it (reals cut toward zero, strings give "
     "their leading number)"},
    {33, "variable, [height,] n", "",
     "re-dimension: n > 0 a list of n, n < 0 a table -n wide and height high, 0 a scalar",
     "variable: the variable to re-dimension, pushed as a variable\n"
     "height: the number of rows, an integer given only when n is negative\n"
     "n: an integer: above 0 the element count of a list, below 0 minus the width of a table, "
     "0 a single value",
     "", "",
     "Elements whose place exists in both shapes keep their values; new ones are untyped. A "
     "shape that cannot be allocated is the fatal error \"配列が確保できません(n,height)\" "
     "(place `dim`)."},
    {34, "variable", "", "make the variable global",
     "variable: the variable, pushed as a variable (not its value)", "", "",
     "Later uses of the variable's number in any context reach the global one, unless the "
     "context already has a local variable of that number, which keeps hiding it. Nothing "
     "pushed: fatal error \"変数名がありません\"; a value that is not a variable: "
     "\"変数名ではありません\"; a variable number out of range: \"変数番号が範囲外です(N)\" "
     "(place `global`)."},
    {35, "variable, k", "size",
     "the size of dimension k (0 or 1) of the variable; -1 for another k",
     "variable: the variable, pushed as a variable\n"
     "k: 0 for the first dimension, 1 for the second",
     "integer: for k = 0 the element count of a list or the width of a table, for k = 1 the "
     "height of a table; a list gives 0 for k = 1 and a single value 0 for both; -1 for any "
     "other k"},
    {36, "value", "note or -1 (non-string only)",
     "a string sets this context's note; anything else reads it",
     "value: a string to keep as this context's note, or any other value to read it",
     "string, only when value is not a string: the note; -1 when none was set. Nothing is "
     "left when a string was given",
     "", "The note is free text for the script's own use; it lives as long as the context."},
    {37, "k", "count (k = -1, -2)",
     "-1: the pool's capacity; -2: cells handed out so far; k >= 0: rebuild the pool with k "
     "cells",
     "k: -1 or -2 to read (see the result), 0 or more to give the value pool k cells",
     "integer, only for k = -1 and -2: -1 gives the number of value cells (32768 unless the "
     "command line says otherwise), -2 the number of cells ever handed out. Nothing is left "
     "for other k",
     "",
     "Every value a script holds (variables, stack entries) takes a cell. Rebuilding keeps "
     "the values held; when they do not fit into k cells the pool stays as it is and the "
     "error \"変数領域の大きさを変えられません(k)\" (place `poolsize`) is shown. When the pool "
     "runs out the warning \"変数使用数が最大値を超えました\" (title \"システムの警告\") "
     "appears."},
};
// The check runs at compile time, and its message states the rule it keeps: ascending ids, here 0,
// 1, 2, 3, then 17 onward. A new note has to go at its id's place in this sequence, or the build
// stops here.
static_assert(notes_ordered(kNotes), "command notes must be ordered by id");

// The group's intro, returned with the notes. Labels, call, argset, argref and return are
// explained once here. The notes of 0-3 can then just say "a label value (pushed with `pushl`)",
// and those of 25 and 30 can leave out how a subroutine is entered. The last sentence covers every
// note that says "pushed as a variable", such as 31, 33, 34 and 35. The literals join into one
// paragraph, so each piece ends in a space.
constexpr const char* kIntro =
    "Labels are values pushed with `pushl`. A subroutine is entered with `call`: the "
    "caller pushes the arguments first, the subroutine takes them with `argset` or `argref` "
    "and leaves by `return`. Commands that take a variable itself (not its value) need it "
    "pushed with `pushv`.";

}  // namespace

// Assembles the flow group: lowest id 0, the title with its id range, kIntro and the notes span.
CommandGroupNote flow_command_group() {
    // kNotes becomes a non-owning std::span over every entry. Both kNotes and kIntro have static
    // storage duration, so the group stays usable after the call. The first field has to be the
    // group's lowest id, and 0 is kNotes[0]'s id. The title's range 0-127 is wider than the ids
    // used, which stop at 37.
    return {0, "Flow, subroutines, contexts and variables (0-127)", kIntro, kNotes};
}

}  // namespace tarv
