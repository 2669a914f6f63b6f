#include "files/save_buffer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "common/bytes.h"
#include "common/file_io.h"

namespace tarv {

namespace {

constexpr int64_t kBlock = 4096;
// No buffer grows past this: it keeps the size arithmetic far from overflow
// and turns a runaway write position into a plain failure.
constexpr int64_t kMaxBufferSize = int64_t(1) << 40;

// The longest encoded file a buffer below kMaxEncodedSize can give: header,
// one byte per position, 256 list ends and the final 0, and the 255 bytes of
// long gaps. A list's long-gap bytes are at most (its gap sum - its count) /
// 254, and the gap sums over all values stay below 256 N, so the total is
// below 255 N / 254 + 256.
constexpr uint64_t kMaxEncodedFile =
    4 + (kMaxEncodedSize - 1) + 257 + (255 * (kMaxEncodedSize - 1)) / 254 + 256;

bool fits(const SaveBuffer& b, int64_t count) {
    return b.pos >= 0 && b.pos <= b.size && count <= b.size - b.pos;
}

}  // namespace

bool grow(SaveBuffer& b, int64_t new_size) {
    if (new_size <= 0) {
        b.data = {};
        b.size = 0;
        return true;
    }
    if (new_size > kMaxBufferSize) {
        b.data = {};
        b.size = 0;
        return false;
    }
    try {
        if (b.data.empty()) {
            b.data.resize(size_t(new_size));
        } else {
            const int64_t capacity = (new_size + kBlock - 1) / kBlock * kBlock;
            if (capacity < int64_t(b.data.size())) {
                // Shrinking gives the memory back; growing keeps the vector's
                // own doubling, so a buffer written byte by byte does not copy
                // itself at every block.
                std::vector<uint8_t> smaller(b.data.begin(), b.data.begin() + capacity);
                b.data.swap(smaller);
            } else {
                b.data.resize(size_t(capacity));
            }
        }
    } catch (const std::bad_alloc&) {
        b.data = {};
        b.size = 0;
        return false;
    } catch (const std::length_error&) {
        b.data = {};
        b.size = 0;
        return false;
    }
    b.size = new_size;
    return true;
}

int64_t read_bytes(SaveBuffer& b, int64_t count, uint8_t* dest) {
    if (count <= 0 || b.pos < 0 || b.pos >= b.size) return 0;
    const int64_t n = std::min(count, b.size - b.pos);
    std::memcpy(dest, b.data.data() + b.pos, size_t(n));
    b.pos += n;
    return n;
}

bool read_u32(SaveBuffer& b, uint32_t& out) {
    if (!fits(b, 4)) return false;
    out = load_u32le(b.data.data() + b.pos);
    b.pos += 4;
    return true;
}

bool read_f32(SaveBuffer& b, float& out) {
    uint32_t bits;
    if (!read_u32(b, bits)) return false;
    std::memcpy(&out, &bits, 4);
    return true;
}

std::string read_string(SaveBuffer& b) {
    if (b.pos < 0 || b.pos >= b.size) return {};
    const uint8_t* start = b.data.data() + b.pos;
    const size_t left = size_t(b.size - b.pos);
    const void* zero = std::memchr(start, 0, left);
    const size_t len = zero ? size_t(static_cast<const uint8_t*>(zero) - start) : left;
    b.pos += int64_t(zero ? len + 1 : len);
    return std::string(reinterpret_cast<const char*>(start), len);
}

bool write_bytes(SaveBuffer& b, const uint8_t* source, int64_t count) {
    if (count < 0 || b.pos < 0 || count > kMaxBufferSize) return false;
    if (count == 0) return true;
    if (b.pos + count > b.size && !grow(b, b.pos + count)) return false;
    std::memcpy(b.data.data() + b.pos, source, size_t(count));
    b.pos += count;
    return true;
}

bool write_u32(SaveBuffer& b, uint32_t v) {
    uint8_t bytes[4];
    store_u32le(bytes, v);
    return write_bytes(b, bytes, 4);
}

bool write_f32(SaveBuffer& b, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return write_u32(b, bits);
}

bool at_end(const SaveBuffer& b) {
    return b.pos < 0 || b.pos >= b.size;
}

std::vector<uint8_t> encode_save(std::span<const uint8_t> bytes) {
    const uint64_t n = bytes.size();
    const uint8_t k = uint8_t(n);
    // Count each value and find its last position: together they bound the
    // length of its list, so every list gets its own region of the output
    // and the gaps go straight to their place in one pass over the data.
    // Four count tables, so that a run of one value does not wait on its
    // own previous increment.
    std::array<std::array<uint32_t, 256>, 4> counts{};
    std::array<uint64_t, 256> last{};
    uint64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ++counts[0][bytes[i]];
        ++counts[1][bytes[i + 1]];
        ++counts[2][bytes[i + 2]];
        ++counts[3][bytes[i + 3]];
        last[bytes[i]] = i;
        last[bytes[i + 1]] = i + 1;
        last[bytes[i + 2]] = i + 2;
        last[bytes[i + 3]] = i + 3;
    }
    for (; i < n; ++i) {
        ++counts[0][bytes[i]];
        last[bytes[i]] = i;
    }
    std::array<uint64_t, 256> count{};
    for (int v = 0; v < 256; ++v)
        count[v] = uint64_t(counts[0][v]) + counts[1][v] + counts[2][v] + counts[3][v];
    std::array<uint64_t, 256> start{};
    uint64_t total = 0;
    for (int v = 0; v < 256; ++v) {
        start[v] = total;
        // A gap g takes 1 + (g - 1) / 254 bytes; the gaps of a list add up
        // to its last position + 1.
        const uint64_t extra = count[v] ? (last[v] + 1 - count[v]) / 254 : 0;
        total += count[v] + extra + 1;
    }
    // The regions are scratch space, never read before written: no need to
    // clear them first.
    const auto scratch = std::make_unique_for_overwrite<uint8_t[]>(size_t(total));
    std::array<uint8_t*, 256> write{};
    for (int v = 0; v < 256; ++v) write[v] = scratch.get() + start[v];
    std::array<int64_t, 256> prev;
    prev.fill(-1);
    const uint8_t long_gap = uint8_t(255 ^ k);
    // A run of one value stays in registers: its list's write pointer and
    // last position go back to the tables only when the value changes.
    for (uint64_t at = 0; at < n;) {
        const uint8_t v = bytes[at];
        uint8_t* w = write[v];
        int64_t p = prev[v];
        do {
            uint64_t g = uint64_t(int64_t(at) - p);
            p = int64_t(at);
            if (g > 254) {
                const uint64_t c = (g - 1) / 254;
                std::memset(w, long_gap, size_t(c));
                w += c;
                g -= 254 * c;
            }
            *w++ = uint8_t(g ^ k);
            ++at;
        } while (at < n && bytes[at] == v);
        write[v] = w;
        prev[v] = p;
    }
    // The header, then each list closed and placed right after the one
    // before it.
    uint64_t length = 4 + 257;
    for (int v = 0; v < 256; ++v) length += uint64_t(write[v] - (scratch.get() + start[v]));
    std::vector<uint8_t> out;
    out.reserve(size_t(length));
    uint8_t header[4];
    store_u32le(header, uint32_t(n));
    for (uint8_t h : header) out.push_back(uint8_t(h ^ k));
    for (int v = 0; v < 256; ++v) {
        out.insert(out.end(), scratch.get() + start[v], write[v]);
        out.push_back(k);
    }
    out.push_back(k);
    return out;
}

DecodeStatus decode_save(std::span<const uint8_t> file, std::vector<uint8_t>& out) {
    if (file.size() > kMaxEncodedFile) return DecodeStatus::too_large;
    if (file.size() < 4) return DecodeStatus::corrupt;
    const uint8_t k = file[3];
    uint8_t header[4];
    for (int i = 0; i < 4; ++i) header[i] = uint8_t(file[size_t(i)] ^ k);
    const uint64_t n = load_u32le(header);
    if (n == 0) return DecodeStatus::empty;
    if (n >= kMaxEncodedSize) return DecodeStatus::too_large;
    std::vector<uint8_t> data(static_cast<size_t>(n));
    const uint8_t* p = file.data() + 4;
    const uint8_t* end = file.data() + file.size();
    for (int v = 0; v < 256; ++v) {
        int64_t position = -1;
        for (;;) {
            if (p == end) return DecodeStatus::corrupt;
            const uint8_t b = uint8_t(*p++ ^ k);
            if (b == 0) break;
            if (b == 255) {
                position += 254;
                continue;
            }
            position += b;
            if (uint64_t(position) >= n) return DecodeStatus::corrupt;
            data[size_t(position)] = uint8_t(v);
        }
    }
    out = std::move(data);
    return DecodeStatus::ok;
}

namespace {

SaveStatus save_status(WriteResult r) {
    switch (r) {
        case WriteResult::ok:
            return SaveStatus::ok;
        case WriteResult::not_created:
            return SaveStatus::not_created;
        case WriteResult::failed:
            break;
    }
    return SaveStatus::short_write;
}

std::span<const uint8_t> valid_bytes(const SaveBuffer& b) {
    const int64_t n = std::clamp<int64_t>(b.size, 0, int64_t(b.data.size()));
    return {b.data.data(), size_t(n)};
}

}  // namespace

bool load_plain(SaveBuffer& b, const std::filesystem::path& file) {
    b.pos = 0;
    std::vector<uint8_t> bytes;
    if (!read_whole_file(file, bytes)) {
        grow(b, 0);
        return false;
    }
    b.size = int64_t(bytes.size());
    b.data = std::move(bytes);
    return true;
}

bool load_encoded(SaveBuffer& b, const std::filesystem::path& file, DecodeStatus* status) {
    b.pos = 0;
    grow(b, 0);
    // A file longer than any readable buffer can give is refused unread.
    std::error_code ec;
    const uint64_t length = std::filesystem::file_size(file, ec);
    if (!ec && length > kMaxEncodedFile) {
        if (status) *status = DecodeStatus::too_large;
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!read_whole_file(file, bytes, kMaxEncodedFile)) return false;
    std::vector<uint8_t> data;
    const DecodeStatus s = decode_save(bytes, data);
    if (status) *status = s;
    if (s != DecodeStatus::ok) return false;
    b.size = int64_t(data.size());
    b.data = std::move(data);
    return true;
}

SaveStatus save_plain(const SaveBuffer& b, const std::filesystem::path& file) {
    const auto bytes = valid_bytes(b);
    return save_status(write_file_safely(file, bytes.data(), bytes.size()));
}

SaveStatus save_encoded(const SaveBuffer& b, const std::filesystem::path& file) {
    const std::vector<uint8_t> encoded = encode_save(valid_bytes(b));
    return save_status(write_file_safely(file, encoded.data(), encoded.size()));
}

}  // namespace tarv
