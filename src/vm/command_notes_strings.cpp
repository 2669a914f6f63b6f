// Notes of the commands 128-255: arithmetic, random numbers, strings, typed
// characters, the input method, colours and the text font.
#include "vm/command_note_groups.h"

namespace tarv {
namespace {

// Entries for ids 128 to 170 in a row, each holding id, argument names, short result, summary,
// argument lines, full result, table and remarks. Short entries such as 130-143 stop after the
// full result and leave the rest to aggregate initialization. Worked numbers from the notes: 159
// with 255, 128, 0 gives 255×65536 + 128×256 = 16744448 (0xFF8000). 156 with 33440 (0x82A0) gives
// the bytes 0x82 then 0xA0. 145 with x 10 and the largest r, 32767, gives 327670 / 32768 ≈ 9.9997,
// below 10.
constexpr CommandNote kNotes[] = {
    {128, "x", "number", "absolute value (integer or real as given)", "x: an integer or a real",
     "the absolute value, an integer for an integer x (-2147483648 stays as it is), a real for "
     "a real",
     "", "Any other value is the fatal error \"引数が数値ではありません\" (place `abs`)."},
    {129, "x", "number", "sign: 1, 0 or -1 (integer or real as given)", "x: an integer or a real",
     "1, 0 or -1 as an integer for an integer x; 1.0, 0.0 or -1.0 as a real for a real", "",
     "Any other value is the fatal error \"引数が数値ではありません\" (place `sgn`)."},
    {130, "x", "integer", "smallest integer not below x", "x: the number to round up",
     "integer: the smallest integer not below x (-0.5 gives 0); -2147483648 when that lies "
     "outside the 32-bit range or x is not a number"},
    {131, "x", "integer", "largest integer not above x", "x: the number to round down",
     "integer: the largest integer not above x (-0.5 gives -1); -2147483648 when that lies "
     "outside the 32-bit range or x is not a number"},
    {132, "x", "integer", "x rounded half up", "x: the number to round",
     "integer: the largest integer not above x + 0.5 (2.5 gives 3, -2.5 gives -2); "
     "-2147483648 when that lies outside the 32-bit range or x is not a number"},
    {133, "x", "real", "square root", "x: a number, 0 or more",
     "real: the square root; not a number (NaN) for a negative x"},
    {134, "x", "real", "sine of x radians", "x: an angle in radians", "real: the sine"},
    {135, "x", "real", "cosine of x radians", "x: an angle in radians", "real: the cosine"},
    {136, "x", "real", "tangent of x radians", "x: an angle in radians", "real: the tangent"},
    {137, "x", "real", "arc sine", "x: a number from -1 to 1",
     "real: the angle in radians (-π/2 to π/2) whose sine is x; NaN outside -1 to 1"},
    {138, "x", "real", "arc cosine", "x: a number from -1 to 1",
     "real: the angle in radians (0 to π) whose cosine is x; NaN outside -1 to 1"},
    {139, "x", "real", "arc tangent", "x: a number",
     "real: the angle in radians (-π/2 to π/2) whose tangent is x"},
    {140, "y, x", "real", "the angle of the point (x, y)",
     "y: the point's y coordinate (pushed first)\nx: the point's x coordinate",
     "real: the angle in radians (-π to π) from the positive x axis to the point; with y "
     "pointing down the screen, positive angles turn clockwise"},
    {141, "x", "real", "e to the power x", "x: the exponent", "real: e raised to x"},
    {142, "x", "real", "natural logarithm", "x: a number above 0",
     "real: the natural logarithm; minus infinity for 0, NaN for a negative x"},
    {143, "x", "real", "x times pi (single precision)", "x: a number",
     "real: x × 3.1415927 (π in single precision); `pimul 2` gives a full turn in radians"},
    {144, "seed", "", "seed the random generator",
     "seed: any integer; the same seed gives the same sequence of `rnd` and `frnd` results", "", "",
     ""},
    {145, "x", "real", "a random real from 0 up to x", "x: the upper bound",
     "real: r × x / 32768 for a random r from 0 to 32767, so from 0 up to but not including x "
     "(down to x for a negative x)"},
    {146, "n", "integer", "a random integer from 0 to n - 1; 0 when n <= 0",
     "n: the number of possible results, an integer value",
     "integer: a random integer from 0 to n - 1; 0 when n is 0 or less", "",
     "n must hold an integer (a real or a string is the fatal error "
     "\"引数が整数になっていません\", place `rnd`). Each call takes two values from the "
     "generator."},
    {147, "text, offset", "integer", "the byte (0-255) at the offset of the text",
     "text: a string\noffset: the byte position, 0 for the first byte",
     "integer: the byte at that position (0-255); 0 for a position outside the text", "",
     "A text that is not a string is the fatal error \"引数が文字列になっていません\" "
     "(place `asc`). A double-byte character is two bytes."},
    {148, "variable, offset, code", "",
     "write the low byte of code at the offset of the variable's string",
     "variable: a variable or array element holding a string, pushed as a variable\n"
     "offset: the byte position to write, 0 for the first byte\n"
     "code: the byte to write; only its low 8 bits are used",
     "", "",
     "The string keeps its length. A variable that holds no string is the fatal error "
     "\"書き込みデータが文字列でないです\"; a negative offset or one past the end "
     "\"書き込み文字列の長さが足りません\" (place `mid`). An offset equal to the length is "
     "accepted and writes nothing."},
    {149, "x1, y1, x2, y2, dx, dy", "0 or 1",
     "1 when the points are closer than dx across and dy down",
     "x1, y1: the first point\nx2, y2: the second point\n"
     "dx, dy: the distances across and down that count as near",
     "integer: 1 when the points differ by less than dx across and less than dy down, else 0"},
    {150, "a, b", "real", "a to the power b", "a: the base\nb: the exponent",
     "real: a raised to b; NaN for a negative a with a fractional b"},
    {151, "text", "integer", "length of the text in bytes", "text: a string",
     "integer: the number of bytes before the first zero byte (a double-byte character counts "
     "2)",
     "",
     "A value that is not a string is the fatal error \"引数が文字列になっていません\" "
     "(place `strlen`)."},
    {152, "text, count or pattern", "text", "the text up to a byte count or up to a pattern",
     "text: a string\n"
     "count or pattern: an integer n, or a string to look for",
     "string or integer: for n ≥ 0 the first n bytes (all of them when the text is shorter); "
     "for n < 0 all but the last -n bytes (empty when the text is shorter); for a pattern the "
     "part before its first occurrence, or the integer 0 when it does not occur",
     "",
     "A text that is not a string is the fatal error \"書き込みデータが文字列でないです\"; a "
     "position that is neither an integer nor a string \"位置指定パラメータが異常です\" (place "
     "`lefts`)."},
    {153, "text, count or pattern", "text", "the text from a byte count or after a pattern",
     "text: a string\n"
     "count or pattern: an integer n, or a string to look for",
     "string or integer: for n ≥ 0 the last n bytes (all of them when the text is shorter); "
     "for n < 0 all but the first -n bytes (empty when the text is shorter); for a pattern the "
     "part after its first occurrence, or the integer 0 when it does not occur",
     "",
     "A text that is not a string is the fatal error \"書き込みデータが文字列でないです\"; a "
     "position that is neither an integer nor a string \"位置指定パラメータが異常です\" (place "
     "`rights`)."},
    {154, "", "", "empty the typed-character buffer", "", "", "", ""},
    {155, "", "character or 0", "take the oldest typed character; 0 when none is waiting", "",
     "integer: the oldest character typed and not yet taken, removed from the buffer; 0 when "
     "none is waiting",
     "",
     "A single-byte character gives its byte (the half-width kana 0xA1-0xDF included); a "
     "double-byte character gives lead byte × 256 + second byte (`chr` turns it back into "
     "text). Enter gives 13, Backspace 8, Tab 9 and Escape 27. The buffer keeps at most 256 "
     "characters; what is typed beyond that is lost."},
    {156, "code", "text", "a one- or two-byte character from its code",
     "code: a character code as `inkey` gives it: a byte, or lead byte × 256 + second byte",
     "string: two bytes (bits 8-15, then bits 0-7) when any of bits 8-15 is set; one byte "
     "for another code above 0; the empty string for 0. Bits above 15 are ignored"},
    {157, "x, y", "", "move the input method's composition window",
     "x, y: the point of the game screen where the text being composed is shown", "", "", ""},
    {158, "", "", "close the input method", "", "", "",
     "Nothing happens when it is not open. See `imeon`."},
    {159, "r, g, b", "colour", "a colour value from red, green and blue (each clamped to 0-255)",
     "r, g, b: red, green and blue, each 0-255 (values outside are clamped)",
     "integer: r × 65536 + g × 256 + b, the colour 0x00RRGGBB with an alpha byte of 0"},
    {160, "a, b, c", "0", "reserved: the arguments are discarded",
     "a, b, c: any integers, not used", "integer: always 0"},
    {161, "a, b, c, d, e, f", "", "reserved: the arguments are discarded",
     "a, b, c, d, e, f: any integers, not used", "", "", ""},
    {162, "a, b, c", "", "reserved: the arguments are discarded", "a, b, c: any integers, not used",
     "", "", ""},
    {163, "", "", "let the player choose the text font", "", "", "",
     "A modal dialog lists the installed faces with a sample; OK makes the chosen face the "
     "current font (as `autofontsel` does), Cancel changes nothing. Headless runs confirm it "
     "as it stands. See [text.md](text.md)."},
    {164, "text, pattern", "offset or -1", "the offset of the first occurrence of the pattern",
     "text: the string to search\npattern: the string to look for",
     "integer: the byte offset of the pattern's first occurrence in the text (0 for an empty "
     "pattern); -1 when it does not occur",
     "",
     "Both must be strings, else the fatal error \"比較データが文字列でないです\" (place "
     "`strstr`)."},
    {165, "array, value, start", "index or -1", "the index of the first element equal to the value",
     "array: the list to search, pushed as a variable\n"
     "value: the value to look for; integers and reals compare by value, strings by their "
     "bytes\n"
     "start: the index to start from",
     "integer: the index of the first element from start on that equals the value; -1 when "
     "none does (also when start equals the list's length); start itself when start is "
     "beyond the length; -2 when the variable is not a list (a single value or a table)",
     "", "Empty elements never match. A negative start searches from 0."},
    {166, "text, start, length", "text", "part of the text",
     "text: a string\nstart: the offset of the first byte to take\n"
     "length: the number of bytes",
     "string: the length bytes from start, cut at the end of the text; the empty string for "
     "a negative length or a start past the end. A negative start counts the missing bytes "
     "as taken: start -2, length 5 gives the first 3 bytes",
     "",
     "A text that is not a string is the fatal error \"書き込みデータが文字列でないです\" "
     "(place `mids`)."},
    {167, "face name", "integer", "select the text font by face name",
     "face name: a string; the first installed face whose name contains it is chosen",
     "integer: 1 when a face was found (it becomes the current font); 0 when none contains "
     "the name (the font stays); 2 when the name is the same as the last one asked for "
     "(nothing is looked up or changed)",
     "",
     "A value that is not a string is the fatal error \"引数が文字列になっていません\" (place "
     "`autofontsel`). Windows face names such as \"ＭＳ ゴシック\" find their installed "
     "stand-ins (see [text.md](text.md)). The current font is kept in the settings file."},
    {168, "", "", "open the input method", "", "", "",
     "Typed text then arrives through the input method (with composition for Japanese) and "
     "reaches `inkey`. Nothing happens when it is already open."},
    {169, "", "text", "the current font's face name", "",
     "string: the face name `print` and `print2` draw with"},
    {170, "k, value", "value", "set text option k (0-6) to the value",
     "k: the option, 0-6 (see the table); other numbers set nothing\n"
     "value: its new value",
     "integer: the value, whatever k is",
     "k|option (all start at 0)\n"
     "0|thinning of the decorated renderer: radius in 1/8 pixels (0 or less: off, at most "
     "255)\n"
     "1|thickening, radius in 1/8 pixels\n"
     "2|line opening, radius in 1/8 pixels\n"
     "3|weighted line opening, radius in 1/8 pixels\n"
     "4|size correction of the decorated renderer: 1 makes the ascent, not the cell, the "
     "requested height, the width in proportion; 2 or more makes the height so and fits the "
     "width to the widest character; 0 off\n"
     "5, 6|kept for the script, not used",
     "The decorated renderer is the one `print` uses for outlined text and `print2` for a "
     "renderer other than -1 and 0 (see [text.md](text.md))."},
};
// Fails the build when an entry is added out of id order. The check runs on the constexpr array at
// compile time. Entry 170 is the last, so a note for 171 belongs after it.
static_assert(notes_ordered(kNotes), "command notes must be ordered by id");

// Group introduction shared by all entries here, and it explains numbers in them. Single precision
// is why 143 multiplies by 3.1415927 and not a longer π. Counting bytes is why a double-byte
// character adds 2 to the result of 151. It is also why 152, 153 and 166 can split such a
// character when a count falls between its two bytes. Because one generator serves all contexts,
// seeding with 144 fixes the sequence every context draws from, not only the caller's.
constexpr const char* kIntro =
    "Reals are single precision. The random numbers come from one generator shared by all "
    "contexts, seeded with `srand`. Strings are Shift_JIS bytes; offsets and lengths count "
    "bytes, so a double-byte character counts 2.";

}  // namespace

// Hands out the string group. kNotes and kIntro stay in the unnamed namespace, so the same names
// in the sound and sprite files do not clash, and their static storage outlives the returned
// value.
CommandGroupNote string_command_group() {
    // 128 is the group's first id and also the first entry's. The title's range of 128-255 is
    // wider than the entries, which stop at 170.
    return {128, "Arithmetic, random numbers, strings and fonts (128-255)", kIntro, kNotes};
}

}  // namespace tarv
