#include "files/files_state.h"

namespace tarv {

std::string get_data_folder_prefix(FilesState& files) {
    std::lock_guard lock(files.prefix_mutex);
    return files.data_folder_prefix;
}

bool set_data_folder_prefix(FilesState& files, std::string_view prefix) {
    if (prefix.size() > 2047) return false;
    std::lock_guard lock(files.prefix_mutex);
    files.data_folder_prefix.assign(prefix);
    return true;
}

}  // namespace tarv
