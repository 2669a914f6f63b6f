// Notes of the commands from 1280 on: sound channels, the one-shot WAVE, raw
// samples, MIDI, CD audio, the mixer lines and movies.
#include "vm/command_note_groups.h"

namespace tarv {
namespace {

// Expands to the four argument lines that entries 1282 and 1284 share. Adjacent string literals
// join at compile time, so placing it right after a literal ending in \n yields one argument text.
// Each of its lines ends in \n except the last, which closes the text. A macro ignores namespaces,
// hence the #undef once kNotes is built. Entry 1294 spells out the first three lines again because
// its fourth argument is a loop flag, not a mode. As a worked number, a volume of -600 is 6 dB
// below full.
#define TARV_NOTE_PLAY_ARGS                                            \
    "priority: kept with the sound; it does not change how it plays\n" \
    "volume: in hundredths of a decibel, 0 full to -10000 silent\n"    \
    "pan: -10000 left only, 0 centre, 10000 right only\n"              \
    "mode: 0 plays once, 1 loops, 2 only changes the volume and pan of the sound while it plays"

// Each entry gives, in order: the command id, its argument names joined by commas, a short result,
// a one-line summary, one argument per line as "name: text", the full result, a table and free
// remarks. Trailing members left out, as in 1288 or 1292, take their defaults under aggregate
// initialization. Here an empty short result always comes with an empty full result, and the ids
// run from 1280 to 1300 with none skipped. Tables are all empty in this group, and remarks may
// point to other guides with markdown links.
constexpr CommandNote kNotes[] = {
    {1280, "name, repeat", "", "play a MIDI file",
     "name: the song's name without an extension, a string: the engine adds `.mid` and "
     "looks for that loose file in the game folder, then under the data-folder prefix "
     "(archives are not searched)\n"
     "repeat: 1 plays the song for ever, each time again from 16 ms on; any other value "
     "plays it once",
     "", "",
     "A song that is playing stops first. A missing file plays nothing, without a message. "
     "With MIDI off (`midenable 0`, or the settings) the song is only remembered, and "
     "`midenable 1` starts it. A file that is not a MIDI file, or no SoundFont to play it "
     "with, turns MIDI off. See [sound.md](sound.md)."},
    {1281, "", "", "stop the MIDI music", "", "", "",
     "The song is forgotten: `midenable 1` does not start it again."},
    {1282, "name, priority, volume, pan, mode", "", "play a WAVE file once on its own channel",
     "name: the sound's data file as it is, a string (no extension is added; a name "
     "containing `.ogg` is played as Ogg Vorbis); an untyped value (`pushn`) only stops the "
     "one-shot sound\n" TARV_NOTE_PLAY_ARGS,
     "", "",
     "The one-shot channel holds one sound: each call stops and replaces the one before, so "
     "mode 2 stops it and plays nothing. `wavtime` tells how long it still plays. Any other "
     "value for the name shows the warning \"ファイル名が異常です\" titled \"ＷＡＶＥ再生\" "
     "and changes nothing."},
    {1283, "name, gain", "channel or 0", "open a sound channel from a WAVE or Ogg Vorbis file",
     "name: the sound's data file as it is, a string (no extension is added); a name "
     "containing `.ogg` (in that letter case) is Ogg Vorbis, any other WAVE\n"
     "gain: for Ogg Vorbis, a whole-number factor the samples are multiplied by (1 leaves "
     "them as they are, larger values are clipped, 0 is silent); WAVE ignores it",
     "integer: the channel's number, the lowest free one (0-31); an untyped 0 when all 32 "
     "are in use (after the box \"これ以上作成できません\" titled "
     "\"サウンドバッファの作成\")",
     "",
     "The whole file is read now. A file that cannot be read still gives a channel, which "
     "plays nothing. Ogg data that cannot be opened shows "
     "\"Oggデータに異常がありました\\n(NAME:エラーコードN)\" titled \"soundエラー\" and leaves "
     "the channel silent. An Ogg file tagged `LOOPSTART` and `LOOPEND` or `LOOPLENGTH` (in "
     "samples) goes back to the loop start each time it reaches the loop end, even when "
     "played once. See [sound.md](sound.md)."},
    {1284, "channel, priority, volume, pan, mode", "",
     "play a channel: mode 0 once, 1 looping, 2 volume and pan only",
     "channel: a channel `sndopen` gave\n" TARV_NOTE_PLAY_ARGS, "", "",
     "Playing again after `sndstop` goes on where the sound had got to; to start from the "
     "beginning, close and open the channel again. A number that names no channel does "
     "nothing."},
    {1285, "channel", "", "stop a channel", "channel: a channel `sndopen` gave", "", "",
     "The channel stays open and remembers how far it got. A number that names no channel "
     "does nothing."},
    {1286, "channel", "", "close a channel", "channel: a channel `sndopen` gave", "", "",
     "The sound stops and the number is free for `sndopen` again. A number that names no "
     "channel does nothing."},
    {1287, "on", "flag", "turn MIDI music off (0) or on (1)",
     "on: 0 turns MIDI off, stopping a song that plays; 1 turns it on and, when it was off, "
     "starts the song last given to `midplay` again unless `midstop` came after it; any "
     "other value only reads",
     "integer: 1 when MIDI is on, 0 when off, afterwards", "",
     "The setting is kept in the settings file."},
    {1288, "n", "-1", "does nothing", "n: any integer, not used", "integer: always -1"},
    {1289, "track, repeat", "", "play a CD audio track",
     "track: the disc's track number (the first audio track of a disc holding data is "
     "usually 2)\n"
     "repeat: not 0 plays the track again at its end, for ever; 0 once",
     "", "",
     "A track plays from its start to the next track's start (the last to the end of the "
     "disc); a track that plays stops first. The disc is the data folder `cdsearch` found "
     "(or `-path` gave): its tracks are ripped files `trackNN.ogg`, `.flac` or `.wav` there "
     "or in `cd` beside the game. Without a data folder nothing happens. See "
     "[sound.md](sound.md)."},
    {1290, "", "", "stop the CD audio", "", "", "", ""},
    {1291, "name, x, y, width, height, volume", "", "play a movie over the game screen",
     "name: the film's file name as it is, a string (no extension is added): a loose file in "
     "the game folder, else under the data-folder prefix\n"
     "x, y, width, height: the rectangle of the game screen it is shown in; x < 0 shows it at "
     "its own size, centred\n"
     "volume: in hundredths of a decibel, 0 full to -10000 silent",
     "", "",
     "The film plays while the script goes on: poll `moviestate` until it gives -1, then "
     "call `moviestop`. A film that is open is replaced. A missing file does nothing; one "
     "that cannot be played shows nothing and `moviestate` gives -1. See "
     "[movies.md](movies.md)."},
    {1292, "", "ms", "time left of the one-shot WAVE", "",
     "integer: the milliseconds the one-shot sound (`wavplay`) still plays: its length less "
     "the time since it started, at least 0; 0 when there is none. A looping sound gives 0 "
     "once one length has passed"},
    {1293, "line, value", "volume, -1 or -2",
     "read or set a mixer line (0 master, 1 wave, 2 synth, 3 CD); -1 mutes",
     "line: 0 everything, 1 sampled sound (channels, `wavplay`, `rawplay`, movies), 2 MIDI, "
     "3 CD audio\n"
     "value: -1 mutes the line; 0 to 65535 unmutes it and sets its volume (65535 full, a "
     "linear factor; more counts as 65535); below -1 only reads",
     "integer: the line's volume afterwards (0-65535); -1 while it is muted; -2 for a line "
     "other than 0-3",
     "", "Lines start at 65535, unmuted, and are kept for the run only."},
    {1294, "priority, volume, pan, loop, samples", "",
     "play an array of 16-bit samples at 22050 Hz",
     "priority: kept with the sound; it does not change how it plays\n"
     "volume: in hundredths of a decibel, 0 full to -10000 silent\n"
     "pan: -10000 left only, 0 centre, 10000 right only\n"
     "loop: not 0 repeats the sound\n"
     "samples: a list, pushed as a variable; the low 16 bits of each integer are one signed "
     "mono sample",
     "", "", "Each call replaces the raw sound before. There is no query of its time left."},
    {1295, "channel", "ms", "time left of a channel", "channel: a channel `sndopen` gave",
     "integer: the milliseconds the channel still plays: its length less the time since its "
     "latest play, at least 0; -1 before its first play; 0 for a number that names no "
     "channel. A looping sound gives 0 once one length has passed"},
    {1296, "", "mode", "the movie mode of the installation", "",
     "integer: the digit of `MV_Mode` in the install information, 0 when there is none"},
    {1297, "", "1 or -1", "1 while a movie plays, -1 otherwise", "",
     "integer: 1 while the film plays; -1 once its last picture has had its time and its "
     "sound has ended, before any film, and after a file that could not be played",
     "", "The held mouse buttons (`mouse 2`-`4`) are read again."},
    {1298, "", "", "stop the movie", "", "", "",
     "The film and its sound stop and its picture goes. Then, with or without a film, the "
     "mouse buttons are read again, the waiting window events handled, 100 ms waited and "
     "the whole screen drawn again."},
    {1299, "from, to", "", "play the open movie again between two frames",
     "from: the first picture's number (time × frame rate); negative: the film's first\n"
     "to: the last picture's number; negative: the film's last",
     "", "", "The range plays from now, with its sound."},
    {1300, "value", "", "set the movie's volume (hundredths of a decibel)",
     "value: the open film's volume in hundredths of a decibel, 0 full to -10000 silent", "", "",
     ""},
};
// Runs while compiling, because kNotes and notes_ordered are usable in constant expressions. An
// entry added out of id order stops the build with this message instead of showing up only at run
// time.
static_assert(notes_ordered(kNotes), "command notes must be ordered by id");

#undef TARV_NOTE_PLAY_ARGS

// Text shown ahead of this group's entries, covering what all the sound commands share. The
// doubled backslash before n keeps a backslash and an n in the text, so the box message reads as
// written instead of breaking the line; entry 1283 uses the same spelling. A worked case of the
// failure text: a refused Ogg sound would show "buffer(1) " followed by the failure's name.
constexpr const char* kIntro =
    "Sampled sound plays on 32 numbered channels (`sndopen`, `sndplay`), one one-shot "
    "channel (`wavplay`) and one raw sound (`rawplay`); music comes from MIDI files "
    "(`midplay`) or CD tracks (`cdplay`). Sound files are game data files named as they "
    "are (no extension is added), while `midplay` adds `.mid`. The first play opens the "
    "audio output; when it cannot, the box "
    "\"DirectSound初期化エラー(1)\\nサウンドカードが見つかりません\" is shown once and sound "
    "stays off. A sound the output refuses shows \"buffer(1) \" (Ogg) or \"buffer(2) \" "
    "(WAVE) followed by the failure's name, for instance \"DSERR_BADFORMAT\".";

}  // namespace

// Hands the sound group to its caller. kNotes and kIntro have internal linkage through the unnamed
// namespace, so the other note files can reuse those names, and this function is their only way
// out. Both are constexpr objects with static storage duration, so anything the returned value
// keeps of them stays valid for the whole run.
CommandGroupNote sound_command_group() {
    // The first value, 1280, is the group's starting id; it matches the first entry of kNotes and
    // the "1280 on" of the title. Unlike the sprite and string groups, the title gives no upper
    // end.
    return {1280, "Sound, music and movies (1280 on)", kIntro, kNotes};
}

}  // namespace tarv
