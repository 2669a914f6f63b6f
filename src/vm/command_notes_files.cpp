// Notes of the commands 1024-1279: script files, file dates, game data, the
// data-folder search and the desktop.
#include "vm/command_note_groups.h"

namespace tarv {
namespace {

// The notes of this group, one aggregate per command, in CommandNote's field order: id, args,
// result, meaning, then arg_notes, result_notes, codes and details. An entry may stop early, and
// the fields it leaves out take their default "". Entry 1033 spells all four out as "", while an
// entry of six values would leave codes and details empty. Ids may skip: 1031 is followed by 1033.
// Adjacent literals join into one field. A "\n" ends each line of arg_notes and codes, so 1024's
// table is a four-cell head followed by eight four-cell rows.
constexpr CommandNote kNotes[] = {
    {1024, "name, mode", "handle or per mode", "open or query a file",
     "name: the file's name under its folder, a string (backslashes separate folders); not "
     "used by mode -3\n"
     "mode: what to do and in which folder (see the table)",
     "the value the table gives for the mode; -1 for a name that is not a string or is "
     "refused (0 for modes -2 and -1)",
     "mode|folder|does|result\n"
     "-3|user|nothing|string: the user folder's path, with backslashes and a final `\\`\n"
     "-2|user|asks whether the file exists|1 or 0\n"
     "-1|game data|asks whether a game data file of that name exists, loose or in an "
     "archive|1 or 0\n"
     "0|install|opens the file for reading, as it is|a handle; -1 when it cannot be read\n"
     "1|install|opens it for writing, as it is|a handle\n"
     "2|install|opens it for reading, encoded|a handle; -1 when it cannot be read or is "
     "damaged\n"
     "3|install|opens it for writing, encoded|a handle\n"
     "4-7|user|as 0-3; 5 and 7 first make the missing folders of the name|as 0-3",
     "A file opened for reading is read whole now; one opened for writing is made in memory "
     "and written when it is closed (`fclose`), so it exists on disk only then. Encoded files "
     "are the save-data form (see [saves.md](saves.md)); a damaged one shows "
     "\"データが化けています\" titled \"ゲームデータの読み込み\". The install folder is the "
     "install information's `InstPath`, else the game folder; the user folder is "
     "`$XDG_DATA_HOME/Orvik/<save folder name>` or `--user-dir`. A name that is absolute or "
     "climbs out of its folder is refused with an error-log entry "
     "\"フォルダの外を指すファイル名は使えません：NAME\"; only a name starting with the "
     "path mode -3 gives is taken as it is. Another mode is the fatal error "
     "\"モード指定が変です\" (place `fopen`), and -1 is left."},
    {1025, "handle", "", "close a file, writing out what was written",
     "handle: the file to close; -1 does nothing", "", "",
     "A file opened for writing is written now, whole (a temporary file renamed over the "
     "old one). A plain file that cannot be written shows "
     "\"ファイル『PATH』のセーブに失敗しました\" titled \"error on writefile\"; an encoded one "
     "a longer text with the likely causes titled \"セーブデータの保存\", for the first failure "
     "of the run only. The handle is then free."},
    {1026, "handle, target, count", "", "read up to count bytes into a string variable",
     "handle: a file opened for reading\n"
     "target: the variable or array element that receives the bytes as a new string, pushed "
     "as a variable\n"
     "count: how many bytes to read",
     "", "",
     "The bytes are taken from where the last read stopped; at the end of the file the "
     "string is shorter, or empty. It holds exactly the bytes read, zero bytes included. A "
     "file opened for writing is the fatal error \"書き込みファイルから読みこもうとしました\"; "
     "a target that is not a variable \"代入先が変数になっていません\" (place `fread`)."},
    {1027, "handle, source, count", "", "append count bytes of a string variable",
     "handle: a file opened for writing\n"
     "source: a variable or array element holding a string, pushed as a variable\n"
     "count: how many of its bytes to append; at most its length plus one, the string's "
     "terminating zero byte, which is written when count reaches it",
     "", "",
     "A file opened for reading is the fatal error \"読みこみファイルに書きこもうとしました\"; "
     "a source that holds no string \"書き込みデータが文字列でないです\" (place `fwrite`)."},
    {1028, "handle, array", "", "replace the array with an array record read from the file",
     "handle: a file opened for reading, positioned at a record `fsave` wrote\n"
     "array: the variable to replace, pushed as a variable",
     "", "",
     "The variable takes the record's shape and values (strings byte for byte). A negative or "
     "unknown handle is the error \"無効なハンドルです\"; a damaged record, or one with more "
     "elements than the value pool has cells, the error "
     "\"壊れたデータを読み込もうとしました\\n読み込みを中断します\" (place `fload`), leaving "
     "the variable an empty single value. The record's layout: [saves.md](saves.md)."},
    {1029, "handle, array", "", "write the array as an array record",
     "handle: a file opened for writing\n"
     "array: the variable to write, pushed as a variable: its shape and every element",
     "", "",
     "Integers, reals, strings and labels come back as they were; empty elements come back "
     "empty; references and other values that cannot outlive the run come back untyped."},
    {1030, "handle, field", "field or -1",
     "a field of the file's date, or of the current time for handle 0",
     "handle: an open file, for the date its file was last written; 0 for the current time\n"
     "field: which part of the date (see the table)",
     "integer: the field in local time; -1 for another field, or when the file's date cannot "
     "be read (a file opened for writing that does not exist on disk yet)",
     "field|value\n0|year, such as 2024\n1|month, 1-12\n2|day of the month, 1-31\n"
     "3|day of the week, 0 Sunday to 6 Saturday\n4|hour, 0-23\n5|minute, 0-59\n"
     "6|second, 0-59\n7|milliseconds, 0-999",
     ""},
    {1031, "", "1 or 0", "look for the game's data folder on removable drives", "",
     "integer: 1 when the data folder was found, 0 when not", "",
     "The folder `<CD folder name>\\<marker file>` (the fourth line of `gamestr.txt`, "
     "`pic.at2` by default) is looked for first in the game folder's `cd` folder, then on "
     "every mounted removable medium. The first hit becomes the data-folder prefix, where "
     "data files, MIDI files, movies and CD tracks are looked for after the game folder; "
     "none clears it. See [running-games.md](running-games.md)."},
    {1033, "", "", "does nothing", "", "", "", ""},
    {1034, "file, folder", "", "open a web address or a file of the game with the desktop",
     "file: a string: a web or mail address (`http://`, `https://`, `mailto:`), or the name "
     "of an existing file in the game folder or the user folder\n"
     "folder: a string, the working folder asked for; not used",
     "", "",
     "The desktop opens it as a double click would (a browser, a mail program, the file's "
     "program). Anything else is refused and logged (\"開くことを許されていないファイルです："
     "NAME\"). Headless runs only note the request in the trace. Arguments that are not both "
     "strings are the fatal error "
     "\"引数が文字列になっていません。あるいは足りません（２個必要です）\" (place "
     "`shellexec`)."},
    {1035, "name", "text or 0", "read a game data file whole",
     "name: the data file's name as it is (no extension is added), a string",
     "string holding every byte of the file (zero bytes included); the integer 0 when the "
     "file cannot be read, is empty, or the name is not a string",
     "", "Data files are found loose or in archives: [archives.md](archives.md)."},
};
// The check runs at compile time over the whole array, and its message names the rule it keeps:
// entries go in ascending id, the order the header gives command_notes(). A note for 1032, for
// example, has to go between 1031 and 1033 for the build to accept it.
static_assert(notes_ordered(kNotes), "command notes must be ordered by id");

// The group's shared Markdown text, handed out as the intro of file_command_group(). It holds the
// handle rules that fclose, fread, fwrite, fsave and fdate rely on, which is why their own notes
// do not repeat what -1 or a handle with no open file does. The literals join into one paragraph
// with no line break, so each piece ends in a space before the next begins.
constexpr const char* kIntro =
    "A handle is a number `fopen` gives (1, 2, …, not used again in a run). -1 means no "
    "file: `fclose`, `fread`, `fwrite`, `fsave` and `fdate` do nothing with it. Any other "
    "number that names no open file is the error \"開いていないファイルのハンドルです\" "
    "(place: the command's name) and nothing else happens. Reads and writes move through a "
    "file from its start, each going on where the last stopped.";

}  // namespace

// Packs the group for the reference: its lowest id, its title with the id range, kIntro, and the
// notes.
CommandGroupNote file_command_group() {
    // kNotes converts to a std::span over all eleven entries, and the span only views the array.
    // Both the array and the intro literal have static storage duration, so the returned group
    // stays valid after the call returns. The first field has to be the group's lowest id, and
    // 1024 is kNotes[0]'s id.
    return {1024, "Files and game data (1024-1279)", kIntro, kNotes};
}

}  // namespace tarv
