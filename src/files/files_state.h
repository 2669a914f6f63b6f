// State of the file subsystem: where game data is looked for (the game
// folder and the data-folder prefix) and the resolver that finds data paths
// on disk. read_data_file runs on the script thread and on background image
// loads at once, so it keeps all working state per call and only reads
// this; the prefix, which a script can change while loads run, is guarded.
// It also keeps the files scripts have open: a table from the handle a
// script holds to the file's buffer, full name and mode, so that a handle is
// only ever a number looked up here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/path_resolver.h"
#include "files/save_buffer.h"

namespace tarv {

// Open modes of a script file: bit 0 set = opened for writing.
enum class FileMode : int32_t {
    read_plain = 0,
    write_plain = 1,
    read_encoded = 2,
    write_encoded = 3,
};

inline bool is_write_mode(FileMode m) {
    return (int32_t(m) & 1) != 0;
}

struct OpenFile {
    SaveBuffer buffer;
    std::filesystem::path path;  // where the file is read from or written to
    FileMode mode = FileMode::read_plain;
};

struct FilesState {
    // The game folder: relative data paths start here.
    std::filesystem::path game_folder = ".";
    // Shift_JIS text put directly in front of a relative data path as the
    // second place to look; empty, or ending in a backslash. Use the two
    // functions below once background loads may be running.
    std::string data_folder_prefix;
    std::mutex prefix_mutex;
    PathResolver resolver;
    // Folders whose files replace the game's (files/patch_folders.h), the
    // first one that has a file winning. Set before the game starts and
    // only read afterwards.
    std::vector<std::filesystem::path> patch_folders;

    // Files scripts have open, by handle. Handles start at 1 (0 and negative
    // numbers mean something else to the commands) and are not reused while
    // the run lasts, so a stale handle finds nothing.
    std::map<int32_t, OpenFile> open_files;
    int32_t next_handle = 1;
    // Set by the first failed encoded save: later failures stay silent.
    bool save_failure_reported = false;
};

// Registers an open file; its handle, or -1 when every handle is taken.
int32_t add_open_file(FilesState& files, OpenFile file);
// The open file of a handle; null for a handle never given or closed.
OpenFile* find_open_file(FilesState& files, int32_t handle);

// Copies of the prefix under its lock (safe from any thread).
std::string get_data_folder_prefix(FilesState& files);
// Sets the prefix as given (the caller supplies the trailing separator).
// Texts over 2047 bytes are refused (false, prefix unchanged).
bool set_data_folder_prefix(FilesState& files, std::string_view prefix);

}  // namespace tarv
