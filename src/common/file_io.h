// Whole-file reads and safe whole-file writes. A write goes to a temporary
// file in the same folder, is flushed to disk and renamed over the target,
// so a crash never leaves a half-written file behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace tarv {

// False when the file cannot be opened or read, or is larger than `limit`.
bool read_whole_file(const std::filesystem::path& file, std::vector<uint8_t>& out,
                     uint64_t limit = uint64_t(1) << 31);

enum class WriteResult {
    ok,
    not_created,  // the temporary file could not be created (no folder, no permission)
    failed,       // writing, flushing or the rename failed; the target is unchanged
};
// The safe whole-file write, telling why it failed. No temporary file is
// left behind on failure.
WriteResult write_file_safely(const std::filesystem::path& file, const void* data, size_t size);

inline bool write_file_atomic(const std::filesystem::path& file, const void* data, size_t size) {
    return write_file_safely(file, data, size) == WriteResult::ok;
}
inline bool write_file_atomic(const std::filesystem::path& file, const std::vector<uint8_t>& data) {
    return write_file_atomic(file, data.data(), data.size());
}
inline bool write_file_atomic(const std::filesystem::path& file, std::string_view data) {
    return write_file_atomic(file, data.data(), data.size());
}

}  // namespace tarv
