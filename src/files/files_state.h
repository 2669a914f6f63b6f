// State of the file subsystem: where game data is looked for (the game
// folder and the data-folder prefix) and the resolver that finds data paths
// on disk. read_data_file runs on the script thread and on background image
// loads at once, so it keeps all working state per call and only reads
// this; the prefix, which a script can change while loads run, is guarded.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "common/path_resolver.h"

namespace tarv {

struct FilesState {
    // The game folder: relative data paths start here.
    std::filesystem::path game_folder = ".";
    // Shift_JIS text put directly in front of a relative data path as the
    // second place to look; empty, or ending in a backslash. Use the two
    // functions below once background loads may be running.
    std::string data_folder_prefix;
    std::mutex prefix_mutex;
    PathResolver resolver;
};

// Copies of the prefix under its lock (safe from any thread).
std::string get_data_folder_prefix(FilesState& files);
// Sets the prefix as given (the caller supplies the trailing separator).
// Texts over 2047 bytes are refused (false, prefix unchanged).
bool set_data_folder_prefix(FilesState& files, std::string_view prefix);

}  // namespace tarv
