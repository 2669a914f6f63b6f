/*
 * Keeps the data-folder prefix behind its mutex and hands out handles for open script files from a
 * counter that only counts up and is never reset.
 */
#include "files/files_state.h"

#include <climits>
#include <utility>

namespace tarv {

std::string get_data_folder_prefix(FilesState& files) {
    std::lock_guard lock(files.prefix_mutex);
    return files.data_folder_prefix;
}

bool set_data_folder_prefix(FilesState& files, std::string_view prefix) {
    // The length check comes before the lock: 2047 bytes is accepted, 2048 is refused with the
    // prefix left as it was.
    if (prefix.size() > 2047) return false;
    std::lock_guard lock(files.prefix_mutex);
    files.data_folder_prefix.assign(prefix);
    return true;
}

int32_t add_open_file(FilesState& files, OpenFile file) {
    if (files.next_handle <= 0) return -1;  // the counter ran over
    const int32_t handle = files.next_handle;
    // Once INT32_MAX is handed out the counter becomes -1, so the check above refuses every later
    // call instead of letting the counter overflow.
    files.next_handle = handle == INT32_MAX ? -1 : handle + 1;
    files.open_files.emplace(handle, std::move(file));
    return handle;
}

OpenFile* find_open_file(FilesState& files, int32_t handle) {
    auto it = files.open_files.find(handle);
    // A handle never given or already removed finds no entry and gives null.
    return it == files.open_files.end() ? nullptr : &it->second;
}

}  // namespace tarv
