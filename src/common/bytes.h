// Little- and big-endian byte readers and writers for the engine's file
// formats, and the unaligned native-order 32-bit load and store every pixel
// routine uses. The reader never reads past its buffer: a read beyond the
// end returns 0 and marks the reader failed, so a parser checks `ok()` once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

// A 32-bit word at any address in the machine's own byte order (pixel
// words); memcpy keeps it free of alignment and aliasing traps and compiles
// to one move.
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

inline uint16_t load_u16le(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t load_u32le(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t load_u16be(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}
inline uint32_t load_u32be(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void store_u16le(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void store_u32le(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

class ByteReader {
  public:
    ByteReader(const void* data, size_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}
    explicit ByteReader(const std::vector<uint8_t>& v) : ByteReader(v.data(), v.size()) {}
    explicit ByteReader(std::string_view s) : ByteReader(s.data(), s.size()) {}

    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t size() const { return size_; }
    size_t remaining() const { return size_ - pos_; }
    bool at_end() const { return pos_ >= size_; }
    // Moves to an absolute offset; beyond the end fails.
    bool seek(size_t pos) { return pos <= size_ ? (pos_ = pos, true) : fail(); }
    bool skip(size_t n) { return n <= remaining() ? (pos_ += n, true) : fail(); }
    // The next n bytes, or null (and failed) when fewer remain.
    const uint8_t* take(size_t n) {
        if (n > remaining()) {
            fail();
            return nullptr;
        }
        const uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    bool read(void* out, size_t n) {
        const uint8_t* p = take(n);
        if (!p) return false;
        if (n) std::memcpy(out, p, n);
        return true;
    }
    uint8_t u8() {
        const uint8_t* p = take(1);
        return p ? p[0] : 0;
    }
    uint16_t u16le() {
        const uint8_t* p = take(2);
        return p ? load_u16le(p) : 0;
    }
    uint32_t u32le() {
        const uint8_t* p = take(4);
        return p ? load_u32le(p) : 0;
    }
    int16_t i16le() { return int16_t(u16le()); }
    int32_t i32le() { return int32_t(u32le()); }
    uint16_t u16be() {
        const uint8_t* p = take(2);
        return p ? load_u16be(p) : 0;
    }
    uint32_t u32be() {
        const uint8_t* p = take(4);
        return p ? load_u32be(p) : 0;
    }
    float f32le() {
        uint32_t bits = u32le();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    std::string bytes(size_t n) {
        const uint8_t* p = take(n);
        return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
    }
    // Bytes up to a zero byte (consumed, not returned) or the end.
    std::string cstring() {
        std::string s;
        while (pos_ < size_ && data_[pos_] != 0) s += char(data_[pos_++]);
        if (pos_ < size_) ++pos_;
        return s;
    }

  private:
    bool fail() {
        ok_ = false;
        pos_ = size_;
        return false;
    }
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

class ByteWriter {
  public:
    std::vector<uint8_t>& data() { return data_; }
    const std::vector<uint8_t>& data() const { return data_; }
    size_t size() const { return data_.size(); }

    void u8(uint8_t v) { data_.push_back(v); }
    void u16le(uint16_t v) {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32le(uint32_t v) {
        u16le(uint16_t(v));
        u16le(uint16_t(v >> 16));
    }
    void i16le(int16_t v) { u16le(uint16_t(v)); }
    void i32le(int32_t v) { u32le(uint32_t(v)); }
    void u16be(uint16_t v) {
        u8(uint8_t(v >> 8));
        u8(uint8_t(v));
    }
    void u32be(uint32_t v) {
        u16be(uint16_t(v >> 16));
        u16be(uint16_t(v));
    }
    void f32le(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u32le(bits);
    }
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        data_.insert(data_.end(), b, b + n);
    }
    void bytes(std::string_view s) { bytes(s.data(), s.size()); }
    void zeros(size_t n) { data_.insert(data_.end(), n, 0); }
    // Overwrites 4 bytes written earlier (sizes known only at the end).
    void patch_u32le(size_t at, uint32_t v) {
        if (at + 4 <= data_.size()) store_u32le(&data_[at], v);
    }

  private:
    std::vector<uint8_t> data_;
};

}  // namespace tarv
