// Notes of the commands 768-1023: the screen and its sprites.
#include "vm/command_note_groups.h"

namespace tarv {
namespace {

// Same layout as the other note arrays: id, argument names, short result, summary, argument lines,
// full result, table, remarks. Tables (770, 778) start with a header row; rows are split by \n and
// cells by |. Ids 780 and 781 have no entry, so 782 follows 779. Worked attribute value for 770:
// bit 3, group 3, opacity 128 and the additive kind give 8 + 3×16 + 128×256 + 1×65536 = 98360.
// Worked opacity: a sprite at 255, group 0 at 255 and its group at 128 give 255×255×128 / 255² =
// 128.
constexpr CommandNote kNotes[] = {
    {768, "width, height, depth, sprites", "back-end", "create or re-create the screen",
     "width, height: the game screen's size in pixels\n"
     "depth: a colour depth to keep as the setting `scrinfo -8` reads, taken only when it is "
     "not 0 and the display choice is \"DirectXを使用しない\"; the screen itself is always "
     "32-bit\n"
     "sprites: the number of sprites, used only by the first call",
     "integer: the display choice, 0 \"DirectXを使用しない\", 1 \"DirectDrawを使用する\" "
     "(both drawn by the software back-end) or 2 \"Direct3Dを使用する(推奨)\" (the gpu "
     "back-end); -1 when the first call cannot make the screen (a size that cannot be had, "
     "or a sprite count below 0 or above 1048576); -2 when a later call cannot re-create it",
     "",
     "The first call makes the screen and its sprites (all free), then goes full screen when "
     "the settings ask for it. A later call returns to window "
     "mode first and re-creates the screen at the new size, keeping the sprites. See "
     "[screen.md](screen.md)."},
    {769, "sprite, frame, x, y, width, height", "", "set a sprite's source rectangle",
     "sprite: an allocated sprite\n"
     "frame: the frame number the sprite shows, whether or not that frame exists now (the "
     "sprite shows whatever frame has the number when the screen is drawn); negative: keep "
     "the frame and size and change only x and y\n"
     "x, y: the source rectangle's top-left corner in the frame\n"
     "width, height: its size; 0 or less takes the frame's width or height when the frame "
     "exists",
     "", "", "Setting the values the sprite already has changes nothing."},
    {770, "sprite, attributes, x, y, w, h, priority, angle", "", "place a sprite",
     "sprite: an allocated sprite\n"
     "attributes: wrapping, group, opacity and blend kind as bits (see the table)\n"
     "x, y: the top-left corner on the screen, before the group offsets\n"
     "w, h: the size shown, to which the source rectangle is stretched; 0 or less takes the "
     "source width or height\n"
     "priority: 0 or more shows the sprite, higher priorities drawn later (on top), and "
     "among equal ones the one given its priority last; negative hides it\n"
     "angle: the rotation in radians about the middle of the shown rectangle, positive "
     "clockwise; 0 none",
     "",
     "bits (value)|meaning\n"
     "0 (1)|wrap across: the position is taken modulo the screen width and the sprite is "
     "drawn again one screen width to the left\n"
     "1 (2)|wrap down: the same with the screen height (with both bits a fourth copy goes up "
     "and left)\n"
     "2 (4)|no effect\n"
     "3 (8)|use the sprite's own opacity from bits 8-15; without it the sprite is opaque\n"
     "4-7 (group × 16)|the group, 0-15 (see `spgroup`); groups 1-15 start invisible\n"
     "8-15 (opacity × 256)|the sprite's opacity 0-255, used with bit 3\n"
     "16-19 (kind × 65536)|blend kind: 0 normal, 1 additive, 7 soft light, 8 colour dodge; "
     "other kinds draw nothing",
     "A normal sprite lays a frame that carries alpha over the screen by its alpha and "
     "leaves out a frame's pure green (0x00FF00) otherwise, cross-fading by its opacity "
     "below 255; the sprite with the lowest priority is the background, drawn opaquely. The "
     "opacity is the sprite's times group 0's times its own group's (each out of 255). "
     "Rotated sprites are drawn as two triangles (only the additive kind keeps the "
     "opacity). The gpu back-end draws soft light as nothing and does not wrap. Giving a "
     "sprite the priority it has keeps its place in the drawing order. See "
     "[screen.md](screen.md)."},
    {771, "", "sprite", "allocate a sprite", "",
     "integer: the lowest free sprite number; -1 when every sprite is in use (after the "
     "fatal error \"スプライトが足りません\", place `spget`) or before `scrinit` (after the "
     "error \"スクリーンが作成されていません\")",
     "",
     "The sprite starts hidden (priority -1), showing no frame, without a mask (mask "
     "parameters 0, 0, 1); its other values are those its last user left: set them with "
     "`spset` and `spmove`."},
    {772, "sprite", "", "free a sprite", "sprite: the sprite to free", "", "",
     "The sprite disappears from the screen and its number becomes free. A number outside "
     "the table is the fatal error \"無効なスプライト番号「N」です\", a free sprite "
     "\"Nは使用していないスプライト番号です\" (place `spreset`)."},
    {773, "a, b", "", "reserved: the arguments are ignored", "a, b: any integers, not used", "", "",
     ""},
    {774, "sprite, x, y", "", "move a sprite",
     "sprite: an allocated sprite\nx, y: the new top-left corner on the screen", "", "",
     "Everything else about the sprite stays."},
    {775, "a", "0", "reserved: the argument is ignored", "a: any integer, not used",
     "integer: always 0"},
    {776, "group, x offset, y offset, opacity", "",
     "group offsets and opacity, or the window's opacity",
     "group: 0-15, or -1 for the opacity of the whole window; other numbers are ignored\n"
     "x offset, y offset: moves every sprite of the group; group 0's offset moves every "
     "sprite, another group's adds to it (not used for -1)\n"
     "opacity: 0-255, the group's opacity: group 0's scales every sprite, another group's "
     "its own sprites again; for -1 the window's, 255 or more opaque",
     "", "",
     "Groups start at offset 0, 0; group 0 at opacity 255 and groups 1-15 at 0, so their "
     "sprites stay invisible until given an opacity."},
    {777, "amplitude, first line, end line, time speed, phase speed, line step", "",
     "set the screen's wave effect",
     "amplitude: the largest sideways shift in pixels; 0 turns the wave off (the start)\n"
     "first line, end line: the lines of the background sprite that wave, counted from its "
     "top: first line ≤ i < end line (start 0 and 480)\n"
     "time speed: how fast the wave swells and ebbs, radians per second (start 2.0943334)\n"
     "phase speed: how fast it runs down the lines, radians per second (start 1.57075)\n"
     "line step: the phase between neighbouring lines, radians (start 0.13089584)",
     "", "",
     "Line i of the background sprite (the lowest priority) is drawn shifted right by "
     "amplitude × cos(time speed × t) × sin(i × line step + phase speed × t), t the engine "
     "clock in seconds. Only the software back-end draws the wave."},
    {778, "code", "integer", "screen metrics; window or full-screen requests",
     "code: what to read or do (see the table)", "integer: the value the table gives",
     "code|result\n"
     "-2, -3|the desktop's width, height (in full screen the display mode's)\n"
     "-4, -5|the width, height of the virtual screen spanning all monitors (in full screen "
     "the display mode's)\n"
     "-6, -7|the game screen's width, height (0 before `scrinit`)\n"
     "-8|the colour-depth setting (32 unless `scrinit` or a display switch set another)\n"
     "-9, -10|the width, height of the window's inside: the game screen's size, in full "
     "screen the display mode's\n"
     "0|goes to window mode when in full screen; then 1 when still full screen, else 0\n"
     "1|goes full screen when in window mode; then 1 when full screen, else 0\n"
     "any other|1 when in full screen, else 0; nothing is done",
     "A full-screen switch the display refuses leaves the window mode, so 0 comes back."},
    {779, "a", "", "reserved: the argument is ignored", "a: any integer, not used", "", "", ""},
    {782, "sprite, mask frame, p1, p2, p3", "", "set a sprite's mask frame and parameters",
     "sprite: an allocated sprite\n"
     "mask frame: a frame whose values shape how the sprite mixes into the screen, lined up "
     "with the sprite's source rectangle; negative: no mask\n"
     "p1, p2, p3: as for `acmcopy`: a mask value m gives the sprite the weight ((m + p2) mod "
     "256 + p1) × p3, clamped to 0-255, and the screen the rest",
     "", "",
     "A masked sprite is drawn with `acmcopy`: the sprite's frame as the first source, the "
     "screen as the second, the mask at the sprite's source position. Wrapping, rotation and "
     "the blend kind do not apply; the opacity only decides whether it is drawn at all. The "
     "gpu back-end masks only sprites of the normal kind, approximately: the mask's alpha "
     "raised or lowered by p1 and multiplied by p3. A mask number that names no frame draws the "
     "sprite unmasked."},
    {783, "sprite, x, y", "integer", "hit test of one sprite (or all when negative) at a point",
     "sprite: the sprite to test, or a negative number to test all of them\n"
     "x, y: the point on the screen",
     "integer: for one sprite its priority when the point hits it, else -1 (also for a "
     "number outside the table and a free sprite; a hidden sprite that is hit gives its "
     "negative priority); for all, the number of the hit sprite of the highest priority (the "
     "lowest number among equal ones) or -1 when no shown sprite is hit; -1 before `scrinit`",
     "",
     "A point hits a sprite when, less the group offsets, it lies inside the shown rectangle, "
     "the sprite shows a frame, and, for a 32-bit frame carrying alpha, the source pixel "
     "there is not fully transparent. Rotation is not taken into account."},
};
// Compile-time check of the entries' id order. A note for 780 or 781 would have to sit between 779
// and 782 to pass it.
static_assert(notes_ordered(kNotes), "command notes must be ordered by id");

// Group introduction. The first paragraph states what every sprite command shares, and the double
// \n starts a second paragraph on the checks that a subset of commands makes. Worked place: a
// sprite at 100, 40 in group 2, with group 0's offset 10, 0 and group 2's offset -5, 20, is drawn
// at 105, 60. Sprite numbers run from 0 to the count given to entry 768 less 1, so a count of 256
// gives 0-255.
constexpr const char* kIntro =
    "The screen shows sprites: each shows a rectangle of a frame at a place, size and angle "
    "with an opacity and a blend kind. Sprites are numbered from 0 to the count `scrinit` "
    "gave less 1. A sprite's place on the screen is its x, y plus group 0's offset plus its "
    "own group's offset.\n"
    "\n"
    "`spset`, `spmove`, `spmove2` and `spatr` check their sprite: a negative number is the "
    "error \"ハンドルが負数です\", a number beyond the table \"ハンドルが範囲を超えています\", "
    "a free sprite \"使用していないスプライト番号です\" (place: the command's name); the "
    "script goes on. Before the first `scrinit` they, `spget` and `spreset` give the error "
    "\"スクリーンが作成されていません\".";

}  // namespace

// Returns the sprite group for the command list. Like the other group functions, it passes the
// file-local kIntro and kNotes, whose static storage keeps them valid after the call returns.
CommandGroupNote sprite_command_group() {
    // 768 is both the group's first id and the first entry of kNotes. The title gives 1023 as the
    // end of the range, but the last entry here is 783, so the ids after it carry no note in this
    // array.
    return {768, "The sprite screen (768-1023)", kIntro, kNotes};
}

}  // namespace tarv
