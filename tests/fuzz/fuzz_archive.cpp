// Fuzzes the archive lookup end to end: the input is split into an index,
// a names and a data file on disk, then entries are looked up through
// read_data_file and data_file_exists.
// Input: u32 index length, u32 names length, index bytes, names bytes, data bytes.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "files/archive_format.h"
#include "files/data_file.h"
#include "files/files_state.h"
#include "common/error_log.h"

namespace {

void write(const std::filesystem::path& p, const uint8_t* data, size_t size) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

struct Scratch {
    std::filesystem::path dir;
    tarv::FilesState files;
    tarv::ErrorLog log;
    Scratch() {
        // A memory file system when there is one: rewriting files on a disk
        // file system flushes them and slows the run a hundredfold.
        char shm[] = "/dev/shm/tarv_fuzz_archive_XXXXXX";
        char tmp[] = "/tmp/tarv_fuzz_archive_XXXXXX";
        const char* made = mkdtemp(shm);
        dir = made ? made : mkdtemp(tmp);
        files.game_folder = dir;
        log.install_folder = dir;  // no save folder: the log stays unwritten
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    if (size < 8) return 0;
    size_t index_len = tarv::archive::read_u32(data) % 4096;
    size_t names_len = tarv::archive::read_u32(data + 4) % 4096;
    data += 8;
    size -= 8;
    if (index_len > size) index_len = size;
    if (names_len > size - index_len) names_len = size - index_len;
    write(scratch.dir / "a.at2", data, index_len);
    write(scratch.dir / "a.nme", data + index_len, names_len);
    write(scratch.dir / "a.det", data + index_len + names_len, size - index_len - names_len);

    // Look up the first stored names (hits), and a few fixed ones.
    std::vector<std::string> wanted = {"a\\x", "A\\", "a\\zzzz"};
    if (names_len > 4) {
        std::span<const uint8_t> names(data + index_len, names_len - 4);
        for (uint32_t off = 0; off < names.size() && wanted.size() < 8;) {
            std::string_view n = tarv::archive::stored_name(names, off);
            wanted.push_back("a\\" + std::string(n));
            off += uint32_t(n.size()) + 1;
        }
    }
    std::vector<uint8_t> out;
    for (const std::string& path : wanted) {
        int64_t n = tarv::read_data_file(scratch.files, scratch.log, path, out);
        if (n > 0 && size_t(n) != out.size()) __builtin_trap();
        tarv::data_file_exists(scratch.files, scratch.log, path);
    }
    return 0;
}
