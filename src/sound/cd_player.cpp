#include "sound/cd_player.h"

#include <cstdio>

#include "files/files_state.h"
#include "files/patch_folders.h"
#include "sound/cd_track.h"
#include "sound/sound_state.h"

namespace tarv {

std::map<int, std::filesystem::path> find_cd_tracks(FilesState& files, const std::string& prefix) {
    std::map<int, std::filesystem::path> found;
    std::error_code ec;
    for (int n = 1; n <= 99; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "track%02d", n);
        for (const std::string& folder : {prefix, std::string("cd\\")}) {
            bool hit = false;
            for (const char* ext : {".ogg", ".flac", ".wav"}) {
                auto path = resolve_game_file(files, folder + name + ext);
                if (path && std::filesystem::is_regular_file(*path, ec)) {
                    found[n] = *path;
                    hit = true;
                    break;
                }
            }
            if (hit) break;
        }
    }
    return found;
}

namespace {

// Starts the current track's file; nothing plays when it is missing or
// cannot be decoded (the device stays open, as after a refused play).
void play_current(SoundState& sound) {
    CdState& cd = sound.cd;
    if (cd.stream) sound.stop_stream(*cd.stream);
    cd.stream.reset();
    const auto file = cd.files.find(cd.current_track);
    if (file == cd.files.end()) return;
    auto source = open_cd_track(file->second, cd.repeat_track >= 0);
    if (!source) return;
    cd.stream = std::make_unique<MediaStream>(std::move(source), MixerLine::cd, cd.device);
    sound.start_stream(*cd.stream);
}

}  // namespace

void cd_play(SoundState& sound, Platform& platform, FilesState& files, int32_t track,
             int32_t repeat) {
    const std::string prefix = get_data_folder_prefix(files);
    if (prefix.empty()) return;
    cd_stop(sound);  // a new play replaces the disc's last one
    CdState& cd = sound.cd;
    cd.files = find_cd_tracks(files, prefix);
    if (cd.files.empty() || !sound.open_output(platform)) return;  // no disc to open
    cd.device = sound.next_device_id();
    cd.tracks = cd.files.rbegin()->first;
    cd.current_track = track;
    cd.repeat_track = repeat != 0 ? track : -1;
    play_current(sound);
}

void cd_replay(SoundState& sound) {
    if (sound.cd.device != 0) play_current(sound);
}

void cd_stop(SoundState& sound) {
    CdState& cd = sound.cd;
    if (cd.device == 0) return;
    if (cd.stream) sound.stop_stream(*cd.stream);
    cd.stream.reset();
    cd.device = 0;
}

void cd_notify(SoundState& sound, uint32_t device, bool successful) {
    CdState& cd = sound.cd;
    if (device == 0 || device != cd.device) return;
    // A repeating track normally starts over inside its stream and is never
    // reported; one whose file could not be rewound is opened again.
    if (successful && cd.repeat_track >= 0) {
        cd_replay(sound);
    } else {
        cd_stop(sound);
    }
}

}  // namespace tarv
