// Patch folders: folders of files that replace the game's own without
// repacking anything. A patch folder mirrors the game folder: the file
// `graph/bg01.bmp` in it replaces whatever the data path "graph\bg01.bmp"
// names, a loose file or an entry of the archive "graph", and the lookup
// under the data-folder prefix is mirrored the same way. Names match as the
// game folder's do (letter case, '\' and '/', Shift_JIS or UTF-8 names on
// disk). The first folder that has the file wins. Saves and settings are
// never looked for here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

struct ErrorLog;
struct FilesState;

// The patch folders of a run: those given by the player, in order, then the
// game folder's own "patch" folder when it has one.
std::vector<std::filesystem::path> gather_patch_folders(
    FilesState& files, const std::vector<std::filesystem::path>& given);

// The patch file that replaces the data path (Shift_JIS, backslashes),
// tried as it is and under the data-folder prefix; none without one.
// Absolute paths and paths that climb out with ".." are never patched.
std::optional<std::filesystem::path> find_patch_file(FilesState& files, std::string_view data_path);

// The loose file a data path names: its patch file, else the file in the
// game folder. Only the path as given (no prefix).
std::optional<std::filesystem::path> resolve_game_file(FilesState& files,
                                                       std::string_view data_path);

// What one file of a patch folder does to the game.
struct PatchedFile {
    std::filesystem::path file;  // the file in the patch folder
    std::string data_path;       // the data path it answers (Shift_JIS)
    enum class Replaces { loose_file, archive_entry, nothing, hidden } replaces;
};

// Every file of the patch folders, folder by folder in name order, with
// what it replaces. `hidden` marks a file an earlier folder already has.
std::vector<PatchedFile> list_patched(FilesState& files, ErrorLog& log);

}  // namespace tarv
