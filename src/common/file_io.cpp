/*
 * Reads a whole file in 64 KiB chunks into a local buffer that replaces the caller's vector only
 * on success, and writes a file through a hidden temporary created beside the target, which is
 * filled, set to 0644, synced and then renamed over it.
 */
#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace tarv {

bool read_whole_file(const std::filesystem::path& file, std::vector<uint8_t>& out, uint64_t limit) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    bool good = true;
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, f);
        if (n == 0) {
            good = !std::ferror(f);
            break;
        }
        // Checked before appending, so a file that passes the limit fails without the buffer ever
        // growing past it.
        if (data.size() + n > limit) {
            good = false;
            break;
        }
        data.insert(data.end(), chunk, chunk + n);
    }
    std::fclose(f);
    if (good) out = std::move(data);
    return good;
}

WriteResult write_file_safely(const std::filesystem::path& file, const void* data, size_t size) {
    std::filesystem::path dir = file.parent_path();
    if (dir.empty()) dir = ".";
    std::string tmpl = (dir / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) return WriteResult::not_created;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t left = size;
    bool good = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        // An interrupted write is retried; a zero-byte write counts as failure so the loop cannot
        // spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            good = false;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    // mkstemp creates the file 0600; give it the usual permissions.
    if (good) good = fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    if (::close(fd) != 0) good = false;
    if (good) good = std::rename(tmpl.c_str(), file.c_str()) == 0;
    // Any failed step, the rename included, removes the temporary file.
    if (!good) ::unlink(tmpl.c_str());
    return good ? WriteResult::ok : WriteResult::failed;
}

}  // namespace tarv
