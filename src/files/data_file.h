// Reading game data: a patch file first (files/patch_folders.h), then a
// loose file in the game folder, then under the data-folder prefix, then the
// archive triple (.at2 index, .nme names, .det data) named after the path's
// first component. Safe to call from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace tarv {

struct ErrorLog;
struct FilesState;

// Reads the whole file at the data path (backslashes, Shift_JIS bytes) into
// `out`. Returns the byte count, or 0 / a negative number when it cannot be
// read. File errors go to `log`. A loose file too large for memory sets
// `*out_of_memory` (when given) and returns 0; the caller reports it.
int64_t read_data_file(FilesState& files, ErrorLog& log, std::string_view path,
                       std::vector<uint8_t>& out, bool* out_of_memory = nullptr);
bool data_file_exists(FilesState& files, ErrorLog& log, std::string_view path);

// An open loose data file (read-only); closes itself.
class LooseFile {
  public:
    LooseFile() = default;
    explicit LooseFile(int fd) : fd_(fd) {}
    LooseFile(LooseFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    LooseFile& operator=(LooseFile&& other) noexcept;
    LooseFile(const LooseFile&) = delete;
    LooseFile& operator=(const LooseFile&) = delete;
    ~LooseFile();

    explicit operator bool() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The file's size, or -1 when it cannot be taken.
    int64_t size() const;
    // Reads up to `count` bytes at `offset` into `dest`; the bytes read.
    size_t read_at(uint64_t offset, uint8_t* dest, size_t count) const;

  private:
    int fd_ = -1;
};

// The loose-file half of the lookup: the patch file, else the path in the
// game folder, else the prefix and the path; an invalid (false) handle when
// none is a file.
LooseFile open_loose_file(FilesState& files, std::string_view path);

// What the game itself has at a data path, patch folders left aside.
enum class DataSource { none, loose_file, archive_entry };
DataSource unpatched_source(FilesState& files, ErrorLog& log, std::string_view path);

}  // namespace tarv
