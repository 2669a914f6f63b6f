// Notes of the commands 256-511: time, input, the message pump.
#include "vm/command_note_groups.h"

namespace tarv {
namespace {

// Each entry lists, in order, the command id, the operand spelling, the result spelling, a
// one-line summary, the operand notes, the result notes, a table and remarks. Entries such as 258
// and 259 stop after the result notes, so their later fields take their defaults under aggregate
// initialization. A table is text with rows split by "\n" and cells by "|". Its first row is the
// header and sets the column count: two for 260 and 262, three for 266. Operand notes may also
// hold one line per operand, as in 262. Backticks mark command spellings such as `wait 16`. Ids
// must rise but need not be consecutive; here they go from 256 to 258.
constexpr CommandNote kNotes[] = {
    {256, "ms", "", "sleep this context until ms milliseconds after its last wake time",
     "ms: how far to move this context's wake time, in milliseconds; negative: by -ms "
     "without the catch-up rule",
     "", "",
     "A context runs while its wake time lies in the past and sleeps once it lies ahead, so "
     "`wait 16` once per loop paces the loop at 16 ms. For ms ≥ 0 a wake time that is "
     "already past after the move becomes now: after a stall the loop goes on at its pace "
     "instead of running the missed rounds at once. A negative ms moves the wake time by -ms "
     "and keeps it even when it is past, so the missed rounds are caught up."},
    {258, "", "ms", "the engine's millisecond clock", "",
     "integer: the engine's clock in milliseconds, the one wake times are measured on (0 to "
     "2147483647; it then starts again at 0)"},
    {259, "", "figure", "the processor speed figure measured at start-up", "",
     "integer: the processor's clock in kHz (cycles per millisecond) as measured at start-up"},
    {260, "k", "per k", "mouse position, buttons and wheel, selected by k",
     "k: what to read (see the table)", "integer: the value the table gives for k",
     "k|result\n"
     "-1|1 while the game window is the active window, else 0\n"
     "0, 1|x, y of the mouse in game-screen pixels, where it last moved\n"
     "2, 3, 4|1 while the left, right, middle button is held, else 0\n"
     "5, 6|0\n"
     "128|the wheel's running sum: 120 per notch, forward positive, never reset\n"
     "129|the same for the horizontal wheel\n"
     "256|1 when a left click is latched, else 0\n"
     "257, 258|x, y of the latched left click\n"
     "259|consumes the left click: 256 gives 0 until the next one; gives 0\n"
     "260, 261, 262|2 when a right click is latched, else 0; its x, y\n"
     "263|consumes the right click; gives 0\n"
     "264, 265, 266|3 when a middle click is latched, else 0; its x, y\n"
     "267|consumes the middle click; gives 0\n"
     "any other|-1",
     "A button press is latched with its place until the script consumes it: 256 stays 1 "
     "after a left click until 259 is read, however long ago the click was. A second click "
     "before that replaces the first one's place. The held states (2-4) follow the button "
     "itself; left and right read 0 once the window loses the focus."},
    {261, "n", "", "0 hides the mouse cursor; n >= 1 shows cursor shape n - 1",
     "n: 0 hides the cursor; 1 to 14 shows it with shape n − 1: 1 the arrow, 2 the wait "
     "cursor, 3 to 14 the engine's own twelve cursors; any other number shows it and keeps "
     "its shape",
     "", "", ""},
    {262, "[mode,] k", "per k", "pad, joystick and key query; the mode comes first only for k = -1",
     "mode: an integer pushed before k, only when k is -1: the joystick mode to set, 0 off, 1 "
     "on, -1 look for a joystick now\n"
     "k: an integer, what to read (see the table)",
     "integer: the value the table gives for k; for k = -1 the joystick mode afterwards",
     "k|result\n"
     "-2|30000, the range of the axes\n"
     "-1|sets the joystick mode to mode and reads the pad once; gives the mode then: with -1, "
     "1 when a joystick answered and 0 when none did (while the window is inactive the "
     "search waits and -1 comes back)\n"
     "0|left and right: -32000 left, 0, 32000 right (arrow keys or the stick)\n"
     "1|up and down: -32000 up, 0, 32000 down\n"
     "2|button 1: Enter or Z, or joystick button 1\n"
     "3|button 2: Escape, numeric pad 0 or X, or joystick button 2\n"
     "4|button 3: Space or C, or joystick button 3\n"
     "5|button 4: A, or joystick button 4\n"
     "6|button 5: Shift or S, or joystick button 5\n"
     "7|button 6: Ctrl, Home or D, or joystick button 6\n"
     "8|button 7: Pause, or joystick button 7\n"
     "9|the mouse wheel's sum (as `mouse 128`), also while the window is inactive\n"
     "10|the horizontal wheel's sum\n"
     "11-127|-1\n"
     "128, 129|joystick 1's x and y position less 32768 (-32768 to 32767)\n"
     "130-133, 135|0 (no further axes are read)\n"
     "134|65535, the point-of-view hat centred\n"
     "136-167|1 while joystick 1's button k − 135 is held, else 0\n"
     "168-191|0\n"
     "192-255|the same for joystick 2, at k − 64\n"
     "256-511|1 while the key with virtual-key code k − 256 is down, else 0; 0 while the "
     "input method is composing text\n"
     "any other|-1",
     "Buttons give 1 or 0. While the window is not the active one, 0-8 and 10 give 0. The "
     "joystick takes part in 0-8 only in joystick mode 1 (from the settings or `pad -1`): a "
     "stick pushed more than 30000 from its centre overrides the arrow keys. 128-255 give -1 "
     "when that joystick cannot be read. Virtual-key codes are the Windows ones: letters "
     "0x41-0x5A, digits 0x30-0x39, Enter 13, Escape 27, Space 32, the arrows 37-40 (so "
     "`pad 288` is Space)."},
    {263, "", "30", "sleep this context for one frame (16 ms after its last wake time)", "",
     "integer: always 30", "",
     "The wake time moves by 16 ms as `wait -16` moves it: missed frames are caught up."},
    {264, "x, y", "", "move the mouse pointer to a point of the game screen",
     "x, y: the point in game-screen pixels", "", "",
     "Only while the game window is the active window; otherwise nothing happens."},
    {265, "", "", "handle the waiting window events", "", "", "",
     "Input, repaint and close requests are dealt with now rather than at the end of the "
     "pass, so a script that runs long without waiting keeps the window answering and sees "
     "new input."},
    {266, "k", "per k", "control and query the window's close requests",
     "k: what to do (see the table)", "integer: the value the table gives for k",
     "k|does|result\n"
     "0|reads the close latch and clears it|1 when the player asked to close the window "
     "since the last read, else 0\n"
     "1|the engine handles the close box itself again|1\n"
     "2|scripts handle the close box: it only sets the latch|2\n"
     "any other|nothing|0",
     "While the engine handles the close box, as it does at the start, it asks "
     "\"TITLEを終了します\" "
     "(TITLE the game's title) with OK and Cancel and ends the game on OK."},
};
// Because kNotes is constexpr, this check runs while compiling. A note placed out of id order
// fails the build with this message and never reaches run time. Put each new note at its place by
// id rather than at the end of the list.
static_assert(notes_ordered(kNotes), "command notes must be ordered by id");

}  // namespace

// Builds this group's descriptor from four values: the first id (256), the heading text for the
// group, an empty third field, and kNotes. kNotes sits in an unnamed namespace, so other files can
// reach these notes only through this function. Its static storage duration keeps the array alive
// for the whole run, so anything the descriptor keeps pointing into it stays valid after the
// function returns.
CommandGroupNote input_command_group() {
    // The 256 repeats both the id of the first note and the low end of the range in the title.
    // Keep the three in step when notes are added or renumbered, or the group's stated start will
    // disagree with its contents.
    return {256, "Time and input (256-511)", "", kNotes};
}

}  // namespace tarv
