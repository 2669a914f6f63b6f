// The lookup behind read_data_file: loose files first, then the archive
// named after the path's first component. All working state is local to the
// call; files are opened, read and closed within it.
#include "files/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <new>
#include <optional>
#include <string>

#include "common/error_log.h"
#include "common/sjis.h"
#include "files/archive_codec.h"
#include "files/archive_format.h"
#include "files/files_state.h"
#include "files/patch_folders.h"

namespace tarv {

// ---- LooseFile -------------------------------------------------------------

LooseFile& LooseFile::operator=(LooseFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

LooseFile::~LooseFile() {
    if (fd_ >= 0) ::close(fd_);
}

int64_t LooseFile::size() const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return int64_t(st.st_size);
}

size_t LooseFile::read_at(uint64_t offset, uint8_t* dest, size_t count) const {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd_, dest + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

namespace {

// The longest text the lookup's working names may hold (2048-byte fields
// with their terminating zero). Longer names are refused, never cut short.
constexpr size_t kMaxName = 2047;
// How often a short index file is read again before the lookup gives up.
constexpr int kIndexRetries = 3;
// Names-file reads reported and retried (counts 0 to 3), then failure.
constexpr int kNamesRetries = 3;

// Opens a regular file for reading; invalid for folders and anything else.
LooseFile open_regular(const std::filesystem::path& p) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    LooseFile f(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return f;
}

std::string_view c_string(std::string_view s) {
    size_t z = s.find('\0');
    return z == std::string_view::npos ? s : s.substr(0, z);
}

// The first backslash of a path. A Shift_JIS lead byte takes its trail
// byte with it, so a trail byte of 0x5C never splits a character.
size_t first_separator(std::string_view path) {
    for (size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (c == '\\') return i;
        if (is_sjis_lead(c)) ++i;
    }
    return std::string_view::npos;
}

// Opens `data_path` (relative to `folder`, or absolute) if it names a
// regular file.
LooseFile open_data_path(FilesState& files, const std::filesystem::path& folder,
                         std::string_view data_path) {
    auto found = files.resolver.resolve(folder, data_path);
    if (!found) return {};
    return open_regular(*found);
}

// The loose file of a data path without patches: the game folder, then
// under the prefix.
LooseFile open_unpatched(FilesState& files, std::string_view path) {
    if (LooseFile f = open_data_path(files, files.game_folder, path)) return f;
    return open_data_path(files, files.game_folder,
                          get_data_folder_prefix(files) + std::string(path));
}

// Reads one archive file whole, less its 4-byte trailer. Nothing when the
// file is shorter than the trailer or cannot be read in full.
std::optional<std::vector<uint8_t>> read_block(const LooseFile& f) {
    int64_t size = f.size() - int64_t(archive::kTrailerSize);
    if (size < 0 || uint64_t(size) > SIZE_MAX / 2) return std::nullopt;
    std::vector<uint8_t> block(size_t(size), 0);
    if (f.read_at(0, block.data(), block.size()) != block.size()) return std::nullopt;
    uint8_t trailer[archive::kTrailerSize];
    if (f.read_at(uint64_t(size), trailer, sizeof trailer) != sizeof trailer) return std::nullopt;
    return block;
}

void report_file_error(ErrorLog& log, const std::string& file_name, int count) {
    std::string text =
        sjis("ファイル「") + file_name + sjis("」、エラーカウント") + std::to_string(count);
    write_error_log(log, sjis("ファイル操作中にエラーが発生しました"), text);
}

// An opened archive: its index and names blocks, and where the data file is.
struct OpenArchive {
    std::filesystem::path folder;  // the game folder, or the patch folder that has the triple
    std::string base;              // data path of the triple, without extension
    std::vector<uint8_t> index;
    std::vector<uint8_t> names;
};

enum class ArchiveStatus { ok, missing };

// Finds the index of the archive `base_name`: a whole triple in a patch
// folder first, then the game folder; in each the name as it is, then under
// the prefix. Sets the archive's folder and base.
LooseFile open_index(FilesState& files, std::string_view base_name, const std::string& prefix,
                     bool patched, OpenArchive& ar) {
    std::vector<std::filesystem::path> folders;
    if (patched) folders = files.patch_folders;
    folders.push_back(files.game_folder);
    for (const auto& folder : folders) {
        for (const std::string& base : {std::string(base_name), prefix + std::string(base_name)}) {
            if (LooseFile f = open_data_path(files, folder, base + ".at2")) {
                ar.folder = folder;
                ar.base = base;
                return f;
            }
        }
    }
    return {};
}

// Steps common to the lookup and the existence test: split the path, find
// the index (patch folders, game folder; each as it is, then under the
// prefix), read index and names with bounded retries.
ArchiveStatus open_archive(FilesState& files, ErrorLog& log, std::string_view path, OpenArchive& ar,
                           std::string& entry, bool patched = true) {
    path = c_string(path);
    size_t slash = first_separator(path);
    if (slash == std::string_view::npos) return ArchiveStatus::missing;
    const std::string_view base_name = path.substr(0, slash);
    entry.assign(path.substr(slash + 1));
    const std::string prefix = get_data_folder_prefix(files);
    if (entry.size() > kMaxName || base_name.size() + prefix.size() + 4 > kMaxName)
        return ArchiveStatus::missing;

    for (int attempt = 0;; ++attempt) {
        LooseFile f = open_index(files, base_name, prefix, patched, ar);
        if (!f) return ArchiveStatus::missing;
        const std::string index_name = ar.base + ".at2";
        auto block = read_block(f);
        if (block) {
            ar.index = std::move(*block);
            break;
        }
        report_file_error(log, index_name, 0);
        if (attempt >= kIndexRetries) return ArchiveStatus::missing;
    }

    const std::string names_name = ar.base + ".nme";
    for (int count = 0;; ++count) {
        LooseFile f = open_data_path(files, ar.folder, names_name);
        if (!f) return ArchiveStatus::missing;
        auto block = read_block(f);
        if (block) {
            ar.names = std::move(*block);
            return ArchiveStatus::ok;
        }
        report_file_error(log, names_name, count);
        if (count >= kNamesRetries) return ArchiveStatus::missing;
    }
}

// Reads and unpacks entry `i` of an opened archive into `out`.
int64_t read_entry(FilesState& files, const OpenArchive& ar, size_t i, std::vector<uint8_t>& out) {
    const archive::IndexEntry e = archive::index_entry(ar.index, i);
    LooseFile det = open_data_path(files, ar.folder, ar.base + ".det");
    if (!det) return -1;
    // The entry must lie inside the data file: nothing is allocated for
    // sizes the file cannot back.
    const int64_t det_size = det.size();
    if (det_size < 0 || uint64_t(e.data_offset) + e.packed_size > uint64_t(det_size)) return -1;
    const uint64_t capacity = archive::output_capacity(e.packed_size, e.unpacked_size);
    try {
        std::vector<uint8_t> packed(e.packed_size);
        if (det.read_at(e.data_offset, packed.data(), packed.size()) != packed.size()) return -1;
        out.resize(size_t(capacity));
        size_t produced = archive::unpack(packed.data(), packed.size(), out.data(), out.size());
        out.resize(produced);
        return int64_t(produced);
    } catch (const std::bad_alloc&) {
        out.clear();
        return 0;
    }
}

}  // namespace

LooseFile open_loose_file(FilesState& files, std::string_view path) {
    path = c_string(path);
    if (auto patch = find_patch_file(files, path)) {
        if (LooseFile f = open_regular(*patch)) return f;
    }
    return open_unpatched(files, path);
}

int64_t read_data_file(FilesState& files, ErrorLog& log, std::string_view path,
                       std::vector<uint8_t>& out, bool* out_of_memory) {
    if (out_of_memory) *out_of_memory = false;
    if (LooseFile f = open_loose_file(files, path)) {
        const int64_t size = f.size();
        if (size < 0) return 0;
        try {
            if (size > INT32_MAX) throw std::bad_alloc();
            out.resize(size_t(size));
        } catch (const std::bad_alloc&) {
            out.clear();
            if (out_of_memory) *out_of_memory = true;
            return 0;
        }
        out.resize(f.read_at(0, out.data(), out.size()));
        return int64_t(out.size());
    }

    OpenArchive ar;
    std::string entry;
    if (open_archive(files, log, path, ar, entry) != ArchiveStatus::ok) return -1;
    int64_t i = archive::find_entry(ar.index, ar.names, entry);
    if (i < 0) return -1;
    return read_entry(files, ar, size_t(i), out);
}

bool data_file_exists(FilesState& files, ErrorLog& log, std::string_view path) {
    std::string_view p = c_string(path);
    if (find_patch_file(files, p)) return true;
    // Existence only, as file attributes would tell: folders count too.
    if (files.resolver.resolve(files.game_folder, p)) return true;
    if (files.resolver.resolve(files.game_folder, get_data_folder_prefix(files) + std::string(p)))
        return true;
    OpenArchive ar;
    std::string entry;
    if (open_archive(files, log, p, ar, entry) != ArchiveStatus::ok) return false;
    return archive::find_entry_linear(ar.index, ar.names, entry) >= 0;
}

DataSource unpatched_source(FilesState& files, ErrorLog& log, std::string_view path) {
    path = c_string(path);
    if (open_unpatched(files, path)) return DataSource::loose_file;
    OpenArchive ar;
    std::string entry;
    if (open_archive(files, log, path, ar, entry, false) != ArchiveStatus::ok)
        return DataSource::none;
    return archive::find_entry_linear(ar.index, ar.names, entry) >= 0 ? DataSource::archive_entry
                                                                      : DataSource::none;
}

}  // namespace tarv
