// Notes of the commands 512-767: frames, plotting, image loads, copies, text.
#include "vm/command_note_groups.h"

namespace tarv {
namespace {

// The arguments most copies share.
#define TARV_NOTE_SRC_RECT                                         \
    "src: the source frame\n"                                      \
    "sx, sy: the top-left corner of the rectangle in the source\n" \
    "dst: the destination frame (may be the source)\n"             \
    "dx, dy: where that corner goes in the destination\n"          \
    "w, h: the rectangle's width and height"

// The codes table shared by bmpload (513) and bmpload2 (550). A head of four columns comes first,
// then four rows, each with four '|'-separated cells. Every literal except the last ends in "\n",
// because the macro fills the codes field alone and nothing follows it. The rows cover each
// pairing of the keys: both 0, both 255, equal at another value, and unequal. Keys 10, 10 fall
// under the third row, and keys 0, 5 under the fourth.
#define TARV_NOTE_KEYS                                                                    \
    "keys|32-bit BMP pixels|FD and FE pixels with alpha|frame marked as carrying alpha\n" \
    "key a = key b = 0|copied as they are, alpha included|copied|yes\n"                   \
    "key a = key b = 255|copied|blended onto the frame by their alpha|no\n"               \
    "key a = key b, other values|copied|copied|no\n"                                      \
    "key a ≠ key b|blended by their alpha|blended by their alpha|no"

// The arg_notes shared by 513 and 550, whose args strings name the same seven arguments in the
// same order. Each line starts with a name, or a run of names ("x, y", "key a, key b"), as args
// gives them. Using one macro keeps the two entries word for word the same. The keys line points
// to the table of TARV_NOTE_KEYS, and the mode line points to the types of 512 (`frame`).
#define TARV_NOTE_LOAD_ARGS                                                                    \
    "frame: the frame to draw into, or a negative number to make a new frame of the "          \
    "picture's size first\n"                                                                   \
    "x, y: where the picture's top-left corner goes in the frame; parts outside the frame "    \
    "are left out\n"                                                                           \
    "name: the picture's name without an extension: the engine reads the game data file "      \
    "NAME.bmp, whatever the format inside (BMP, FD or FE)\n"                                   \
    "key a, key b: how 32-bit pixels are written and whether the frame is marked as carrying " \
    "alpha (see the table)\n"                                                                  \
    "mode: used only with a negative frame: 2 makes a frame of the picture's own depth that "  \
    "carries alpha; any other value makes a frame of the screen's depth (32 bits) of type "    \
    "mode (see `frame`)"

// The result_notes shared by both loads. Their result field "frame (frame < 0 only)" is not empty,
// so the header requires this text. It names both outcomes of a negative frame, the new frame
// number or -1, and says that a frame of 0 or more, such as 3, leaves nothing.
#define TARV_NOTE_LOAD_RESULT                                                                \
    "integer, only when frame is negative: the new frame's number; -1 when the file cannot " \
    "be read or does not start like a picture (no frame is made). Nothing is left when "     \
    "frame is 0 or more"

// The details shared by both loads. 513 uses the macro as its whole details field. 550 puts its
// own sentences first and joins the macro by literal concatenation, so its text before the macro
// has to end in a space, as "...with the picture's size. " does. The doubled backslashes in the
// source give single ones in the text, so `pic\bg` reads `pic\bg.bmp`. Frame errors here carry the
// place `bmpload` for both commands.
#define TARV_NOTE_LOAD_DETAILS                                                                             \
    "The engine always adds `.bmp`: the name `pic\\bg` reads `pic\\bg.bmp` (see "                          \
    "[archives.md](archives.md) for where data files are found). Each load marks the frame "               \
    "by its keys. 8- and 24-bit BMP pixels of pure blue (0x0000FF) are left out; an 8-bit "                \
    "frame receives an 8-bit BMP's indices as they are. A file that cannot be read leaves an "             \
    "existing frame as it was (a warning goes to standard error and the trace). With no "                  \
    "free frame number for a new frame: fatal error \"フレーム枚数が最大数を越えました\" " \
    "(place `frame in bmpload`); an invalid frame gives the frame errors with place "                      \
    "`bmpload`. `framesize -2, 4` gives the name last loaded. Formats: "                                   \
    "[images.md](images.md)."

// The notes for ids 512-551, ascending; 520-521, 528 and 531 are skipped. Copy commands build
// their arg_notes from TARV_NOTE_SRC_RECT. 517, 518 and 538 use it alone. 526, 530, 534, 535 and
// 545 follow it with a literal that starts with "\n", because the macro ends without a newline.
// 513 and 550 are built from the load macros. 523 and 532 end after result_notes, so codes and
// details stay "".
constexpr CommandNote kNotes[] = {
    {512, "width, height, bpp, type", "frame", "create a frame",
     "width, height: the size in pixels, 0 or more\n"
     "bpp: bits per pixel: 32 (or 0, which means 32) for a colour frame, 8 for an index or "
     "mask frame; other depths are made but never drawn into\n"
     "type: 0 or 1 a frame without alpha; 2 or 3 a frame whose alpha bytes are the pixels' "
     "opacity (32 bits only)",
     "integer: the new frame's number, the lowest free one (0-8191)", "",
     "A new frame is all zero (black, alpha 0). A negative size is the fatal error "
     "\"フレーム作成サイズが異常(W,H)です。\"; all 8192 numbers in use "
     "\"フレーム枚数が最大数を越えました。\" (place `frame`). When the pixels cannot be had "
     "the number is still given but names no frame, so its first use reports "
     "\"破棄されたフレームです\"."},
    {513, "frame, x, y, name, key a, key b, mode", "frame (frame < 0 only)",
     "load a picture file (BMP, FD or FE) into a frame, or into a new one when frame < 0",
     TARV_NOTE_LOAD_ARGS, TARV_NOTE_LOAD_RESULT, TARV_NOTE_KEYS, TARV_NOTE_LOAD_DETAILS},
    {514, "frame, x, y, colour", "", "plot one pixel",
     "frame: the frame to draw into\nx, y: the pixel; a point outside the frame draws nothing\n"
     "colour: on a 32-bit frame a top byte of 0 writes the word as it is (its alpha byte 0 "
     "included), any other top byte a mixes the colour into the pixel by a / 255 and keeps "
     "the pixel's alpha byte; an 8-bit frame stores the low byte",
     "", "", ""},
    {515, "frame, x1, y1, x2, y2, colour", "", "draw a line",
     "frame: the frame to draw into\nx1, y1: the start\nx2, y2: the end\n"
     "colour: each pixel is written as `pset` writes it",
     "", "",
     "A line toward smaller coordinates repeats its first pixel and stops one pixel short of "
     "its end: from (4, 0) to (0, 0) it plots x = 4, 4, 3, 2, 1."},
    {516, "frame, x, y, w, h, colour", "", "fill a rectangle",
     "frame: the frame to fill\nx, y: the top-left corner\nw, h: width and height\n"
     "colour: written into every pixel as it is, the top byte becoming the alpha byte (an "
     "8-bit frame stores the low byte)",
     "", "", ""},
    {517, "src, sx, sy, dst, dx, dy, w, h", "", "copy a rectangle", TARV_NOTE_SRC_RECT, "", "",
     "Frames of the same depth and alpha mark get the bytes as they are, alpha included. "
     "Otherwise each colour is copied: a 32-bit destination receives it opaque (alpha "
     "0xFF), an 8-bit one its low byte (an 8-bit source gives its palette colour, black). "
     "Places of the frame errors: `copy(sour)`, `copy(dist)`."},
    {518, "src, sx, sy, dst, dx, dy, w, h", "", "copy a rectangle leaving out transparent pixels",
     TARV_NOTE_SRC_RECT, "", "",
     "A source that carries alpha is laid over the destination by its alpha: alpha 0 leaves "
     "the pixel, 255 replaces it, values between mix; a destination that carries alpha gets "
     "the combined alpha, one without it alpha 0xFF, and an 8-bit one is left alone. A "
     "source without alpha (8-bit included) leaves out pure green (0x00FF00, any alpha byte) "
     "and copies the rest as they are. Places: `ccopy(sour)`, `ccopy(dist)`."},
    {519, "frame, x, y, pitch, size, colour, style, text", "", "draw text",
     "frame: the frame to draw into; -2 puts the text into the window title instead (at "
     "most 1023 bytes), -1 shows it in a message box titled \"情報\"\n"
     "x, y: the top-left corner of the first character's cell; nothing is drawn when either "
     "is negative\n"
     "pitch: the advance of a double-byte character in pixels; single-byte characters "
     "advance pitch / 2, the font's width is pitch / 2\n"
     "size: the font's height in pixels; a negative size writes downward, each character "
     "advancing -size\n"
     "colour: the text colour; an alpha byte of 0 counts as 255, a lower one makes smoothed "
     "text translucent\n"
     "style: how the text is drawn (see the table)\n"
     "text: the text, Shift_JIS",
     "",
     "style|drawing\n"
     "0x00FF00 (65280)|plain: hard-edged glyph pixels get the colour word (alpha byte 0 made "
     "255)\n"
     "0xFF0000 (16711680)|smoothed edges mixed with black, for text on black; alpha byte 0\n"
     "0x0000FF (255)|smoothed edges mixed with the frame's pixels, no outline; alpha byte 0\n"
     "any other value|smoothed text with a one-pixel outline in the colour the style gives: "
     "0 black, -1 white (an alpha byte of 0 counts as 255); edges are mixed with black, "
     "alpha byte 255",
     "Characters are drawn in the current font (`autofontsel`, `fontname`); the middle dot "
     "\"・\" always in \"ＭＳ ゴシック\". The smoothing mixes in squared intensity. The outline "
     "style is `print2`'s renderer 0xEAE00400 with background 0; text options 0-4 "
     "(`textopt`) change it. The frame errors have the place `print`. See "
     "[text.md](text.md)."},
    {522, "frame", "", "destroy a frame",
     "frame: the frame to destroy; numbers outside 0-8191 are ignored", "", "",
     "Sprites showing the frame show nothing until a frame of that number exists again. A "
     "number whose frame does not exist is the fatal error \"無効なフレーム番号です\" (place "
     "`killframe`). Background loads into the frame finish first."},
    {523, "n", "0", "does nothing", "n: any integer, not used", "integer: always 0"},
    {524, "frame, selector", "integer or text", "information about a frame or the frame store",
     "frame: a frame, or -2 for the frame store, or -3 for the sprite table\n"
     "selector: what to read (see the table)",
     "integer, or a string where the table says so; -1 for a selector it does not list",
     "frame|selector|result\n"
     "0-8191|0, 1|the frame's width, height\n"
     "0-8191|2|its depth in bits\n"
     "0-8191|3|2 when the frame was made while the gpu back-end is in use (except an 8-bit "
     "frame of type 2 or 3), else 0\n"
     "-2|0|8192, the number of frame numbers\n"
     "-2|1|the number of frames that exist\n"
     "-2|2, 3|width, height of the frame made last (`frame`, `bmpload`, `bmpload2`)\n"
     "-2|4|string: the name last loaded by `bmpload` or `bmpload2`, without `.bmp`\n"
     "-2|5|string: where the last frame was made, \"SCRIPT(lineL,P)frame\" (or `bmpload`, "
     "`bmpload2`): script name, line number, script offset\n"
     "-3|0|the number of sprites (0 before `scrinit`)\n"
     "-3|1|the sprites in use\n"
     "-3|2|the sprites in use that have a frame number set (`spset`), whether or not that "
     "frame exists",
     "Another frame number gives the frame errors (place `framesize`)."},
    {525, "frame, x, y, w, h, colour, low, high", "", "fill through the dissolve pattern",
     "frame: the frame to fill\nx, y: the top-left corner\nw, h: width and height\n"
     "colour: written as it is (an 8-bit frame stores the low byte)\n"
     "low, high: the pixels whose threshold t (0-255) lies in low ≤ t < high are filled",
     "", "",
     "Each 16 × 16 tile of the rectangle (counted from its top-left corner after clipping) "
     "holds every threshold 0-255 once, in an order that differs from tile to tile: raising "
     "high from 0 to 256 over successive frames dissolves the colour in."},
    {526, "src, sx, sy, dst, dx, dy, w, h, low, high", "", "copy through the dissolve pattern",
     TARV_NOTE_SRC_RECT
     "\nlow, high: the pixels whose threshold t lies in low ≤ t < high are copied "
     "(the pattern of `shufull`)",
     "", "",
     "Two 32-bit frames copy the words; two 8-bit frames copy the bytes except 0xFF; mixed "
     "depths leave out colours whose low byte is 0xFF and store the low byte (a 32-bit "
     "destination gets it as the whole word). Places: `shucopy(sour)`, `shucopy(dest)`."},
    {527, "src a, ax, ay, src b, bx, by, dst, dx, dy, w, h, rate", "",
     "cross-fade two sources into the destination",
     "src a: the first source\nax, ay: its rectangle's top-left corner\n"
     "src b: the second source\nbx, by: its rectangle's top-left corner\n"
     "dst: the destination, which may be one of the sources\n"
     "dx, dy: the destination's top-left corner\nw, h: width and height\n"
     "rate: the share of src b out of 256 (0 all src a, 256 all src b); clamped to 0-256",
     "", "",
     "When dst is src a, src b is blended onto it as `blendcopy` does; when dst is src b, "
     "src a is blended onto it with rate 256 − rate. Three different 32-bit frames: every "
     "byte, alpha included, is (a × (256 − rate) + b × rate) / 256; when all three carry "
     "alpha each source is also weighed by its own alpha, and places outside a source count "
     "as transparent. Places: `acopy(sour1)`, `acopy(sour2)`, `acopy(dest)`. See "
     "[copies.md](copies.md)."},
    {529, "frame, x, y, w, h, colour", "", "translucent fill",
     "frame: the frame to fill\nx, y: the top-left corner\nw, h: width and height\n"
     "colour: the colour, its top byte a the opacity",
     "", "",
     "a = 0 fills with the colour's red, green and blue and alpha byte 0, as `full` would. "
     "Otherwise each channel becomes (colour × a + pixel × (256 − a)) / 256 with alpha byte "
     "0; a frame that carries alpha gets the colour laid over it with the alpha combined; an "
     "8-bit frame gets the low byte as `pset` writes it."},
    {530, "src, sx, sy, dst, dx, dy, w, h, rate", "", "blend the source over the destination",
     TARV_NOTE_SRC_RECT
     "\nrate: the source's share out of 256 (0 leaves the destination, 256 copies "
     "the source); clamped to 0-256",
     "", "",
     "Neither frame with alpha: each channel (d × (256 − rate) + s × rate) / 256, alpha byte "
     "0, and source pixels of pure blue (0x0000FF) are left out. Source with alpha: its alpha "
     "× rate / 255 is the opacity (pure blue left out). Destination with alpha, source "
     "without: the source pixels that are not pure blue are copied opaque, rate not used. "
     "Both with alpha: the source, its alpha scaled by rate, is laid over the destination. "
     "8-bit frames are not drawn. Places: `blendcopy(sour)`, `blendcopy(dist)`."},
    {532, "frame, x, y", "pixel", "read one pixel", "frame: the frame to read\nx, y: the pixel",
     "integer: the pixel word 0xAARRGGBB of a 32-bit frame (so an opaque white pixel reads "
     "-1), the index 0-255 of an 8-bit frame; -1 for a point outside the frame"},
    {533, "src, sx, sy, sw, sh, dst, dx, dy, dw, dh", "", "scaled copy",
     "src: the source frame\nsx, sy: the source rectangle's top-left corner\n"
     "sw, sh: its width and height\ndst: the destination frame\n"
     "dx, dy: the destination rectangle's top-left corner\n"
     "dw, dh: its width and height; the source rectangle is stretched to it",
     "", "",
     "Each destination pixel takes the nearest source pixel. A negative dw puts the "
     "destination rectangle to the left of dx and mirrors the picture (dh likewise upward); "
     "a negative sw or sh mirrors the same way; dw or dh 0 draws nothing. A source carrying "
     "alpha onto a destination without alpha is blended by its alpha (0 left out); otherwise "
     "pixels are copied as they are (an 8-bit destination gets the low byte). Places: "
     "`zcopy(sour)`, `zcopy(dest)`."},
    {534, "src, sx, sy, dst, dx, dy, w, h, cell, mode", "", "mosaic copy (modes 0-3)",
     TARV_NOTE_SRC_RECT
     "\ncell: the size of the mosaic's square cells in pixels; below 2 the command "
     "is a plain `copy`\nmode: the pattern (see the table)",
     "",
     "mode|cells\n"
     "0|from the top-left corner; each shows its own square turned half a turn\n"
     "1|laid out from the middle of the rectangle; each filled with its centre pixel\n"
     "2|from the top-left corner; each filled with its centre pixel (the classic mosaic)\n"
     "3|laid out from the middle; each filled with the average colour of its pixels (alpha "
     "byte 0)\n"
     "any other|nothing is drawn",
     "Modes 0 and 2 write pixel by pixel as `pset` writes; modes 1 and 3 fill each cell as "
     "`full` does. Places: `mozcopy(sour)`, `mozcopy(dest)`."},
    {535, "src, sx, sy, dst, dx, dy, w, h, colour", "", "grey copy tinted with a colour",
     TARV_NOTE_SRC_RECT "\ncolour: the tint; its top byte (0-255) is how strongly the tinted grey "
                        "replaces the picture, 0 copying it unchanged",
     "", "",
     "Each pixel's brightness L = (5 × red + 6 × green + blue) / 3060 scales the tint's "
     "channels, which are mixed with the pixel's own as (tint × a + pixel × (256 − a)) / "
     "256; the pixel keeps its alpha byte. A source with alpha leaves out alpha-0 pixels, one "
     "without leaves out pure green (0x00FF00). Places: `gcopy(sour)`, `gcopy(dist)`."},
    {536, "src1, x1, y1, src2, x2, y2, mask, mx, my, dst, dx, dy, w, h, p1, p2, p3", "",
     "mix two sources through a mask frame",
     "src1: the first source\nx1, y1: its rectangle's top-left corner\n"
     "src2: the second source\nx2, y2: its rectangle's top-left corner\n"
     "mask: the mask frame, 8-bit (a 32-bit mask gives its blue byte)\n"
     "mx, my: the mask's point under the rectangle's top-left corner\n"
     "dst: the destination\ndx, dy: its top-left corner\nw, h: width and height\n"
     "p1, p2, p3: turn a mask value m into src1's weight w = ((m + p2) mod 256 + p1) × p3, "
     "clamped to 0-255 (src2 gets 255 − w)",
     "", "",
     "Raising p2 step by step sweeps a threshold through the mask values, a wipe shaped by "
     "the mask; p3 sets how hard its edge is and p1 moves it. Three 32-bit frames mix every "
     "byte, alpha included, as (src2 × (255 − w) + src1 × w) / 256; other depths mix the "
     "colours by 255 and write alpha byte 0. Places: `acmcopy(sour1)`, `acmcopy(sour2)`, "
     "`acmcopy(dest)`, `acmcopy(mask)`."},
    {537, "src, sx, sy, map, mx, my, dst, dx, dy, w, h, scale", "",
     "copy displaced by a displacement map",
     "src: the source frame\nsx, sy: the source's point under the rectangle's top-left "
     "corner\nmap: the displacement map, an 8-bit or 24-bit frame\n"
     "mx, my: the map's point under the rectangle's top-left corner\n"
     "dst: the destination frame\ndx, dy: its top-left corner\nw, h: width and height\n"
     "scale: how far an 8-bit map's values move, in sixteenths",
     "", "",
     "An 8-bit map value m moves the source point ((m mod 16) − 8) × scale / 16 across and "
     "(m / 16 − 8) × scale / 16 down (0x88 does not move it; 0 leaves the pixel out). A "
     "24-bit map (from `bmpload` mode 2 of a 24-bit BMP) holds two signed 12-bit offsets, x "
     "in the blue byte and the low half of green, y in the high half of green and red; white "
     "leaves the pixel out. A 32-bit map draws nothing. The source colour there (0 outside "
     "the source) is written as it is. Places: `modcopy(sour1)` source, `modcopy(sour2)` "
     "map, `modcopy(dest)`."},
    {538, "src, sx, sy, dst, dx, dy, w, h", "", "inverted (negative) copy", TARV_NOTE_SRC_RECT, "",
     "",
     "Frames of the same depth get every byte inverted, alpha included. Otherwise the "
     "inverted colour is written as `pset` writes it (its inverted top byte being the "
     "opacity). Places: `ncopy(sour)`, `ncopy(dist)`."},
    {539, "src, sx, sy, dst, dx, dy, w, h, scale", "", "filtered copy from a sub-pixel position",
     "src: the source frame\n"
     "sx, sy: the source's top-left corner, with fractions: the picture moves by parts of a "
     "pixel\n"
     "dst: the destination frame, 32-bit\ndx, dy: its top-left corner\n"
     "w, h: width and height\n"
     "scale: the exponent of the space the four neighbours are mixed in: 1 linear, 2 squared "
     "intensity (0, negative or not a number count as 1)",
     "", "",
     "Whole-numbered sx and sy make a plain `copy`. Otherwise each destination pixel mixes "
     "the four source pixels around the point by the fractions, writing alpha byte 0; source "
     "pixels outside the frame count as black. Places: `hqcopy(sour)`, `hqcopy(dist)`."},
    {540, "src1, x1, y1, src2, x2, y2, dst, dx, dy, w, h, amount", "", "colour-dodge copy",
     "src1: the picture to brighten\nx1, y1: its rectangle's top-left corner\n"
     "src2: the brightening layer\nx2, y2: its rectangle's top-left corner\n"
     "dst: the destination\ndx, dy: its top-left corner\nw, h: width and height\n"
     "amount: 0-255, how much of the result replaces the destination",
     "", "",
     "Per channel, with b = src2 × its alpha / 255: dodge = src1 × 256 / (256 − b). With "
     "three 32-bit frames and a src2 that carries alpha the result is (dst × (255 − amount) "
     "+ dodge × amount) / 255, at most 255, alpha byte 0xFF. Otherwise the dodge (at most "
     "255) is written with amount as its alpha byte. Places: `pscopydiv(sour1)`, "
     "`pscopydiv(sour2)`, `pscopydiv(dest)`."},
    {541, "frame, x, y, pitch, size, colour, second colour, background, renderer, text", "",
     "draw text with a second colour and a background",
     "frame: the frame to draw into; -2 puts the text into the window title (at most 1023 "
     "bytes), -1 reports it as an error with the place \"情報\" (the script goes on)\n"
     "x, y: the top-left corner of the first character's cell; nothing is drawn when either "
     "is negative\n"
     "pitch: the advance of a double-byte character; single-byte characters advance pitch "
     "/ 2, the font's width is pitch / 2\n"
     "size: the font's height; negative writes downward\n"
     "colour: the text colour; alpha byte 0 counts as 255\n"
     "second colour: the surround (outline) colour of the decorated renderer; alpha byte 0 "
     "counts as 255\n"
     "background: -1 mixes the text into the frame's pixels; any other value is the colour "
     "mixed with instead, replacing the pixels under the text\n"
     "renderer: -1 plain, 0 smoothed, any other value decorated with that value as its "
     "pattern (below)\n"
     "text: the text, Shift_JIS",
     "", "",
     "The decorated renderer makes each output pixel from the 4 × 4 blocks of the glyph "
     "(drawn eight times larger) around it: bit 4r + c of the renderer value (r, c = 0-3) "
     "counts the block r − 2 rows down and c − 2 columns across as glyph, bit 16 + 4r + c "
     "as surround, which takes the second colour. 0xEAE00400 (glyph: the pixel's own block; "
     "surround: its eight neighbours) gives a one-pixel outline, the style `print` uses. "
     "Text options 0-4 (`textopt`) shape the decorated glyph. The plain renderer writes the "
     "colour word; the smoothed one writes alpha byte 0, the decorated one 255. The frame "
     "errors have the place `print2`. See [text.md](text.md)."},
    {542, "src, a, b, c, d, dst, dx, dy, w, h, angle", "", "rotated and scaled copy",
     "src: the source frame\n"
     "a, b, c, d: the source: the point ((c − a) / 2, (d − b) / 2) is turned about, the "
     "middle of a c × d picture when a and b are 0; c / w and d / h are the source pixels "
     "per destination pixel\n"
     "dst: the destination frame\n"
     "dx, dy, w, h: the destination rectangle; the turning point lands at ((dx + w) / 2, "
     "(dy + h) / 2), its middle when dx and dy are 0\n"
     "angle: the turn in radians; positive turns clockwise on the screen",
     "", "",
     "At angle 0 both directions step d / h source pixels per destination pixel, at a "
     "quarter turn c / w: keep the two equal. Each pixel mixes four source pixels (in "
     "sixteenths), writing alpha byte 0; places outside the source read as black. Places: "
     "`copyrot(sour)`, `copyrot(dest)`."},
    {543, "src, s1x, s1y, s2x, s2y, s3x, s3y, dst, d1x, d1y, d2x, d2y, d3x, d3y", "",
     "copy one triangle onto another",
     "src: the source frame\ns1x, s1y, s2x, s2y, s3x, s3y: the source triangle's corners\n"
     "dst: the destination frame\n"
     "d1x, d1y, d2x, d2y, d3x, d3y: the destination triangle's corners, in the same order",
     "", "",
     "Two 32-bit frames: a source carrying alpha is blended by its alpha (0 left out, 255 "
     "copied; alpha byte 0xFF), one without is copied as it is. Other depths copy the colours "
     "(an 8-bit destination gets the low byte). Points mapping outside the source are left "
     "out. Places: `copytrans(sour)`, `copytrans(dest)`."},
    {544, "src, sx1, sy1, sx2, sy2, dst, x1, y1, x2, y2, x3, y3, x4, y4", "",
     "copy a rectangle onto a trapezoid",
     "src: the source frame\n"
     "sx1, sy1, sx2, sy2: the source rectangle's top-left and bottom-right corners\n"
     "dst: the destination frame\n"
     "x1, y1: the destination's top-left corner\nx2, y2: its top-right corner\n"
     "x3, y3: its bottom-left corner\nx4, y4: its bottom-right corner",
     "", "",
     "Only trapezoids are drawn: horizontal top and bottom edges (y1 = y2 and y3 = y4), or "
     "vertical left and right edges (x1 = x3 and x2 = x4); any other shape draws nothing. "
     "Pixels are copied as they are, without blending or a colour key. Places: "
     "`copytrape(sour)`, `copytrape(dest)`."},
    {545, "src, sx, sy, dst, dx, dy, w, h, table", "", "copy through a 256-entry value table",
     TARV_NOTE_SRC_RECT
     "\ntable: a list of exactly 256 integers (reals are cut, other values count "
     "as 0), pushed as a variable",
     "", "",
     "Each source pixel's byte v (an 8-bit source's index, a 32-bit source's blue byte) "
     "selects table[v]. An 8-bit destination receives its low byte. A 32-bit destination "
     "receives 0 for 0, the value itself as a colour from 0x01000000 up, and for 1 to "
     "0x00FFFFFF the pixel of frame number table[v] at the same place of the rectangle (0 "
     "when there is no such frame). Another element count is the fatal error "
     "\"変換テーブルの要素数が256ではありません\" (place `cnvcopy`). Places: "
     "`cnvcopy(sour)`, `cnvcopy(dest)`."},
    {546, "src, sx, sy, sw, sh, dst, dx, dy, dw, dh", "", "filtered scaled copy",
     "src: the source frame\nsx, sy: the source rectangle's top-left corner\n"
     "sw, sh: its width and height\ndst: the destination frame\n"
     "dx, dy: the destination rectangle's top-left corner\n"
     "dw, dh: its width and height; negative sizes mirror as in `zcopy`",
     "", "",
     "Enlarging mixes the four nearest source pixels, shrinking averages the pixels each "
     "destination pixel covers; colours are mixed in squared intensity, alpha linearly. The "
     "results are written as they are (an 8-bit destination gets the low byte). Places: "
     "`hzcopy(sour)`, `hzcopy(dest)`."},
    {547, "[array,] frame, selector", "integer",
     "bounding box of the non-zero pixels; the array comes first only for selector 4",
     "array: a variable pushed before the frame, only for selector 4; it becomes a list of "
     "left, top, right and bottom\n"
     "frame: an integer, the frame to measure\n"
     "selector: an integer: 0 left, 1 top, 2 right, 3 bottom, 4 all four into the array",
     "integer, except for selector 4: the smallest x (0), smallest y (1), largest x (2) or "
     "largest y (3) of the pixels that are not 0; a frame with none gives its width, its "
     "height, -1 and -1; -1 for another selector. Nothing is left for selector 4",
     "",
     "An 8-bit pixel counts when its index is not 0, a 32-bit one when its word, alpha "
     "included, is not 0. The frame errors have the place `clip`."},
    {548, "frame, x, y, w, h, columns, rows", "text", "sample pixels into a byte string",
     "frame: the frame to read\nx, y, w, h: the rectangle to sample\n"
     "columns, rows: how many samples across and down; sample (j, i) is the pixel at (x + j "
     "× w / columns, y + i × h / rows)",
     "string of columns × rows × 4 bytes: the samples row by row from the top, each a "
     "little-endian word with its top byte set to 0xFF (an 8-bit frame gives its index), "
     "0xFFFFFFFF for a point outside the frame; the empty string when columns or rows is 0 "
     "or less or the text would exceed 256 MiB",
     "", "The frame errors have the place `getbits`."},
    {549, "text, sw, sh, frame, x, y, w, h", "", "draw pixels from a byte string",
     "text: sw × sh pixels, 4 bytes each (little-endian 0xAARRGGBB), row by row from the "
     "top, as `getbits` makes them\n"
     "sw, sh: the width and height of the picture in the text\n"
     "frame: the frame to draw into\n"
     "x, y, w, h: the rectangle to draw, the picture stretched to it",
     "", "",
     "Each pixel is written as `pset` writes it. Nothing is drawn, and nothing reported, "
     "unless the text is a string of at least sw × sh × 4 bytes and sw and sh are above 0. "
     "The frame errors have the place `putbits`."},
    {550, "frame, x, y, name, key a, key b, mode", "frame (frame < 0 only)",
     "as bmpload, decoding on a background thread", TARV_NOTE_LOAD_ARGS, TARV_NOTE_LOAD_RESULT,
     TARV_NOTE_KEYS,
     "The command returns at once and the picture arrives in the frame later: every command "
     "that uses the frame, `killframe` included, first waits for it. A new frame (negative "
     "frame) is made at once with the picture's size. " TARV_NOTE_LOAD_DETAILS},
    {551, "src, unused, unused, map, mx, my, dst, dx, dy, w, h", "",
     "copy through a map of source coordinates",
     "src: the source frame\nunused, unused: two integers, not used\n"
     "map: the map frame, holding for each destination pixel the source pixel to take\n"
     "mx, my: the map's point under the rectangle's top-left corner\n"
     "dst: the destination frame\ndx, dy: its top-left corner\nw, h: width and height",
     "", "",
     "A 32-bit map word m names the source point (m mod 4096, m / 4096 mod 4096); a top "
     "byte of 0 leaves the pixel out; the source colour is blended by its own alpha onto a "
     "32-bit destination (alpha byte 0xFF; an 8-bit destination is left alone). A 24-bit map "
     "(`bmpload` mode 2) holds two 12-bit coordinates, x in the blue byte and the low half "
     "of green, y in the high half of green and red; white leaves the pixel out; the colour "
     "is copied as it is. An 8-bit map copies the source's pixel (0, 0) wherever it is not "
     "0. Places: `uvcopy(sour1)` source, `uvcopy(sour2)` map, `uvcopy(dest)`."},
};
// The check runs at compile time, and its message states the rule it keeps: ascending ids, here
// from 512 to 551. The five macros are undefined right after it, once kNotes no longer needs them,
// so their short names do not reach the rest of this file; kIntro below does not use them.
static_assert(notes_ordered(kNotes), "command notes must be ordered by id");

#undef TARV_NOTE_SRC_RECT
#undef TARV_NOTE_KEYS
#undef TARV_NOTE_LOAD_ARGS
#undef TARV_NOTE_LOAD_RESULT
#undef TARV_NOTE_LOAD_DETAILS

// The group's intro: two Markdown paragraphs split by the blank line that "\n\n" makes. The second
// paragraph gives the frame-argument checks and the place naming that every command here shares:
// the command's name plus the frame's role. The notes therefore list only their own place names,
// such as `zcopy(sour)` and `zcopy(dest)`, and otherwise refer to "the frame errors". The range
// 0-8191 agrees with the frame numbers in the notes of 512, 522 and 524.
constexpr const char* kIntro =
    "Frames are the pictures scripts draw into, numbered 0 to 8191; sprites show them on "
    "the screen. A frame is 32-bit (pixels 0xAARRGGBB) or 8-bit (an index per pixel, for "
    "masks and maps; its colours read as black). A 32-bit frame made with type 2 or 3, or "
    "loaded with keys 0, 0, carries alpha: its alpha bytes are the pixels' opacity.\n"
    "\n"
    "Every frame argument is checked: a number outside 0-8191 is the fatal error "
    "\"無効なフレームです\", a number with no frame (never made, or destroyed) "
    "\"破棄されたフレームです\"; the place is the command's name with the frame's role, "
    "such as `copy(sour)` or `copy(dist)`. A command first waits for background loads "
    "(`bmpload2`) into its frames. Rectangles are a top-left corner and a size; what lies "
    "outside the frames is left out. Where a copy's two frames are the same, the pixels "
    "are processed row by row from the top. More on the copies: [copies.md](copies.md).";

}  // namespace

// Assembles the frames group: lowest id 512, the title with its id range, kIntro and the notes.
CommandGroupNote frame_command_group() {
    // kNotes becomes a std::span that views the array without copying it. kNotes and kIntro have
    // static storage duration, so the returned group stays valid after the call. The first field
    // has to be the group's lowest id, and 512 is kNotes[0]'s id. The title's range 512-767 is
    // wider than the ids used, which stop at 551.
    return {512, "Frames, drawing, pictures and text (512-767)", kIntro, kNotes};
}

}  // namespace tarv
