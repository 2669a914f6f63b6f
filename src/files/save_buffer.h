// Save data: the memory buffer a script file is read into whole when it is
// opened for reading, or assembled in when it is opened for writing and
// written whole when it is closed, and its two on-disk forms: plain (the
// bytes as they are) and encoded (per byte value, the list of positions
// holding it, as gaps, the whole XORed with the low byte of the size).
// Writes are safe: a temporary file in the same folder, flushed and renamed
// over the target, so a failed or interrupted save never leaves half a file
// and never loses the previous one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tarv {

// Encoded files of this size or more cannot be read back (their size no
// longer fits the header's check byte).
inline constexpr uint64_t kMaxEncodedSize = uint64_t(1) << 24;

struct SaveBuffer {
    std::vector<uint8_t> data;  // data.size() is the capacity
    int64_t size = 0;           // valid bytes
    int64_t pos = 0;            // read or write position
};

// new_size <= 0 frees the data; without data exactly new_size bytes are
// allocated; otherwise the capacity becomes new_size rounded up to 4096,
// keeping what fits. size = new_size. False when memory runs out (the
// buffer is then empty).
bool grow(SaveBuffer& b, int64_t new_size);

// All advance pos. Reads never go past size: read_bytes delivers the
// smaller of count and what is left; the fixed-size reads give false (and
// leave pos) when fewer than 4 bytes are left; read_string stops at the end
// when no terminator follows.
int64_t read_bytes(SaveBuffer& b, int64_t count, uint8_t* dest);
bool read_u32(SaveBuffer& b, uint32_t& out);
bool read_f32(SaveBuffer& b, float& out);
std::string read_string(SaveBuffer& b);
bool write_bytes(SaveBuffer& b, const uint8_t* source, int64_t count);
bool write_u32(SaveBuffer& b, uint32_t v);
bool write_f32(SaveBuffer& b, float v);
bool at_end(const SaveBuffer& b);

// The encoded form of `bytes` (header, 256 gap lists, final 0, XOR), built
// in one pass over the data.
std::vector<uint8_t> encode_save(std::span<const uint8_t> bytes);

enum class DecodeStatus {
    ok,
    empty,      // N = 0: rejected
    corrupt,    // a position at or past N, or the file ends inside a list
    too_large,  // 16 MiB or more
};
// Decodes a whole encoded file into `out` (nothing on failure), in one pass.
DecodeStatus decode_save(std::span<const uint8_t> file, std::vector<uint8_t>& out);

enum class SaveStatus {
    ok,
    not_created,   // the file (its temporary) could not be created
    short_write,   // writing or renaming failed (a full disk, for example)
};

// Loads: false when the file is missing or unreadable (pos = 0, buffer
// empty). load_encoded also gives false for a rejected file, with `status`
// telling why when given.
bool load_plain(SaveBuffer& b, const std::filesystem::path& file);
bool load_encoded(SaveBuffer& b, const std::filesystem::path& file,
                  DecodeStatus* status = nullptr);
// Saves: the first size bytes, plain or encoded, written safely.
SaveStatus save_plain(const SaveBuffer& b, const std::filesystem::path& file);
SaveStatus save_encoded(const SaveBuffer& b, const std::filesystem::path& file);

}  // namespace tarv
