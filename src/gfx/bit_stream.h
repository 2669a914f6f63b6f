// Most-significant-bit-first bit streams and the gamma code shared by the
// FD and FE codecs: a number g >= 1 is z zero bits, a 1 bit, then the low z
// bits of g (g = 2^z + those bits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tarv {

class BitReader {
  public:
    BitReader(const uint8_t* begin, const uint8_t* end) : p_(begin), end_(end) {}

    // True once a read wanted more bits than the stream holds or a gamma
    // number was too long; every read after that returns 0.
    bool failed() const { return failed_; }

    uint32_t bits(int k) {  // k in 1..32
        if (n_ < k) {
            refill();
            if (n_ < k) return fail();
        }
        uint32_t v = uint32_t(buf_ >> (64 - k));
        buf_ <<= k;
        n_ -= k;
        return v;
    }

    uint32_t bit() { return bits(1); }

    // Gamma numbers of more than 33 bits do not occur in real data.
    __attribute__((always_inline)) uint64_t gamma() {
        if (n_ < 32) refill();
        // Short codes (the common case) are read straight from the buffer.
        if (buf_ != 0) {
            int lead = __builtin_clzll(buf_);
            int length = 2 * lead + 1;
            if (length <= n_) {
                uint64_t g = buf_ >> (64 - length);
                buf_ = length == 64 ? 0 : buf_ << length;
                n_ -= length;
                return g;
            }
        }
        return slow_gamma();
    }

  private:
    __attribute__((noinline)) uint64_t slow_gamma() {
        int z = 0;
        for (;;) {
            if (n_ == 0) {
                refill();
                if (n_ == 0) return fail();
            }
            // Bits below the n_ valid ones may hold the stream's next bits,
            // so a leading one found there does not count.
            int lead = buf_ == 0 ? 64 : __builtin_clzll(buf_);
            if (lead < n_) {
                z += lead;
                buf_ = lead == 63 ? 0 : buf_ << (lead + 1);
                n_ -= lead + 1;
                break;
            }
            z += n_;
            buf_ = 0;
            n_ = 0;
            if (z > 32) return fail();
        }
        if (z > 32) return fail();
        if (z == 0) return 1;
        uint64_t low = z > 16 ? (uint64_t(bits(z - 16)) << 16) | bits(16) : bits(z);
        if (failed_) return 0;
        return (uint64_t(1) << z) | low;
    }
    uint32_t fail() {
        failed_ = true;
        buf_ = 0;
        n_ = 0;
        p_ = end_;
        return 0;
    }
    // Tops the buffer up to at least 57 bits while the input lasts. Bits
    // below the valid ones are either zero or the stream's following bits.
    __attribute__((always_inline)) void refill() {
        if (end_ - p_ >= 8) {
            uint64_t v;
            std::memcpy(&v, p_, 8);
            v = __builtin_bswap64(v);
            buf_ |= v >> n_;
            int bytes = (63 - n_) >> 3;
            p_ += bytes;
            n_ += bytes * 8;
            return;
        }
        while (n_ <= 56 && p_ < end_) {
            buf_ |= uint64_t(*p_++) << (56 - n_);
            n_ += 8;
        }
    }

    const uint8_t* p_;
    const uint8_t* end_;
    uint64_t buf_ = 0;
    int n_ = 0;
    bool failed_ = false;
};

class BitWriter {
  public:
    void bits(uint32_t v, int k) {
        for (int i = k - 1; i >= 0; --i) bit((v >> i) & 1);
    }
    void bit(uint32_t b) {
        cur_ = uint8_t((cur_ << 1) | (b & 1));
        if (++n_ == 8) {
            out_.push_back(cur_);
            cur_ = 0;
            n_ = 0;
        }
    }
    void gamma(uint64_t g) {  // g >= 1
        int z = 63 - __builtin_clzll(g);
        for (int i = 0; i < z; ++i) bit(0);
        bit(1);
        for (int i = z - 1; i >= 0; --i) bit(uint32_t(g >> i) & 1);
    }
    // Pads the last byte with zero bits and hands the bytes over.
    std::vector<uint8_t> finish() {
        while (n_ != 0) bit(0);
        return std::move(out_);
    }
    std::vector<uint8_t>& bytes() { return out_; }

  private:
    std::vector<uint8_t> out_;
    uint8_t cur_ = 0;
    int n_ = 0;
};

// Bits the gamma code of g takes.
inline int gamma_cost(uint64_t g) {
    return 2 * (63 - __builtin_clzll(g)) + 1;
}

// The signed difference a gamma number stands for: 2 -> 0, 3 -> -1, 4 -> +1 ...
inline int64_t gamma_difference(uint64_t g) {
    return (g & 1) == 0 ? int64_t((g - 2) / 2) : -int64_t((g - 1) / 2);
}
inline uint64_t difference_gamma(int64_t d) {
    return d >= 0 ? uint64_t(2 * d + 2) : uint64_t(-2 * d + 1);
}

}  // namespace tarv
