// CD audio from ripped tracks. The data folder (the data-folder prefix that
// the CD search or -path set) stands for the disc: its tracks are files
// named trackNN.ogg, .flac or .wav (NN 01..99, any letter case) in that
// folder or in cd/ beside the game. The disc has as many tracks as the
// highest number found. Playing the last track plays to the end of the
// disc, any other stops at the next track's start: either way, that one
// file. A repeating track starts again at its end; a single play closes the
// device when its end is reported.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>

#include "sound/media_stream.h"

namespace tarv {

class Platform;
class SoundState;
struct FilesState;

struct CdState {
    uint32_t device = 0;  // the open disc, 0 when closed
    int tracks = 0;
    int current_track = 0;
    int repeat_track = -1;                       // the current track while repeating, else -1
    std::map<int, std::filesystem::path> files;  // the disc's track files by number
    std::unique_ptr<MediaStream> stream;
};

// The track files of the disc under `prefix` (a data path ending in a
// backslash) and of cd/ in the game folder, by number.
std::map<int, std::filesystem::path> find_cd_tracks(FilesState& files, const std::string& prefix);

void cd_play(SoundState& sound, Platform& platform, FilesState& files, int32_t track,
             int32_t repeat);
// Plays the current track again from its start.
void cd_replay(SoundState& sound);
void cd_stop(SoundState& sound);
// The end report of device `device`.
void cd_notify(SoundState& sound, uint32_t device, bool successful);

}  // namespace tarv
