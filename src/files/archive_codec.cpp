#include "files/archive_codec.h"

#include <cstring>

namespace tarv::archive {

namespace {

// True when any of the eight bytes of `v` is 0xFF.
inline bool has_ff(uint64_t v) {
    uint64_t x = ~v;
    return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}

// The copy of a back-reference near the end of the output: byte by byte,
// clipped to the room left.
inline size_t copy_tail(uint8_t* out, size_t o, size_t capacity, size_t length, size_t distance) {
    if (length > capacity - o) length = capacity - o;
    for (size_t k = 0; k < length; ++k) out[o + k] = out[o + k - distance];
    return o + length;
}

}  // namespace

size_t unpack(const uint8_t* in, size_t in_size, uint8_t* out, size_t capacity) {
    size_t i = 0, o = 0;
    // Fast loop: while eight input bytes remain and eight bytes of output
    // room are left, literal runs move eight bytes at a time and copies of
    // distance eight or more move as one (over-long) eight-byte store.
    while (i + 8 <= in_size && o + 8 <= capacity) {
        uint64_t word;
        std::memcpy(&word, in + i, 8);
        if (!has_ff(word)) {
            std::memcpy(out + o, &word, 8);
            i += 8;
            o += 8;
            continue;
        }
        uint8_t c = in[i];
        if (c != 0xFF) {
            out[o++] = c;
            ++i;
            continue;
        }
        uint8_t d = in[i + 1];
        i += 2;
        if (d == 0xFF) {
            out[o++] = 0xFF;
            continue;
        }
        size_t length = (d & 3u) + 3, distance = (d >> 2) + 1u;
        if (distance > o) return o;
        if (distance >= 8) {
            std::memcpy(out + o, out + o - distance, 8);
        } else {
            for (size_t k = 0; k < length; ++k) out[o + k] = out[o + k - distance];
        }
        o += length;
    }
    // Careful loop for the last few bytes of input or output.
    while (i < in_size && o < capacity) {
        uint8_t c = in[i++];
        if (c != 0xFF) {
            out[o++] = c;
            continue;
        }
        if (i >= in_size) break;  // a lone 0xFF at the end
        uint8_t d = in[i++];
        if (d == 0xFF) {
            out[o++] = 0xFF;
            continue;
        }
        size_t length = (d & 3u) + 3, distance = (d >> 2) + 1u;
        if (distance > o) break;
        o = copy_tail(out, o, capacity, length, distance);
    }
    return o;
}

std::vector<uint8_t> pack(std::span<const uint8_t> in) {
    const size_t n = in.size();
    const uint8_t* s = in.data();

    // Longest usable match at every position (0 when shorter than 3), and
    // its distance. Candidates come from hash chains of 3-byte prefixes;
    // every earlier position within 64 bytes with the same prefix is on the
    // chain, so the longest match is always found.
    std::vector<uint8_t> match_len(n, 0), match_dist(n, 0);
    constexpr int kHashBits = 15;
    std::vector<int64_t> head(size_t(1) << kHashBits, -1);
    int64_t prev[64];
    for (auto& p : prev) p = -1;
    auto hash3 = [&](size_t p) {
        uint32_t v = uint32_t(s[p]) | uint32_t(s[p + 1]) << 8 | uint32_t(s[p + 2]) << 16;
        return (v * 2654435761u) >> (32 - kHashBits);
    };
    for (size_t i = 0; i + 3 <= n; ++i) {
        uint32_t h = hash3(i);
        size_t best = 0, best_dist = 0;
        for (int64_t p = head[h]; p >= 0 && i - size_t(p) <= 64; p = prev[p & 63]) {
            size_t dist = i - size_t(p);
            size_t limit = n - i < 6 ? n - i : 6;
            if (dist == 64 && limit > 5) limit = 5;  // d would be 0xFF, the escape
            size_t len = 0;
            while (len < limit && s[p + len] == s[i + len]) ++len;
            if (len > best) {
                best = len;
                best_dist = dist;
                if (best == 6) break;
            }
        }
        if (best >= 3) {
            match_len[i] = uint8_t(best);
            match_dist[i] = uint8_t(best_dist);
        }
        prev[i & 63] = head[h];
        head[h] = int64_t(i);
    }

    // Shortest packed size from each position to the end; ties go to the
    // longer copy, which unpacks faster.
    std::vector<uint32_t> cost(n + 1, 0);  // archives hold under 4 GiB
    std::vector<uint8_t> choice(n, 0);     // 0: literal, else the copy length
    for (size_t i = n; i-- > 0;) {
        uint32_t best = (s[i] == 0xFF ? 2 : 1) + cost[i + 1];
        uint8_t pick = 0;
        for (size_t len = 3; len <= match_len[i]; ++len) {
            uint32_t c = 2 + cost[i + len];
            if (c <= best) {
                best = c;
                pick = uint8_t(len);
            }
        }
        cost[i] = best;
        choice[i] = pick;
    }

    std::vector<uint8_t> out;
    out.reserve(size_t(cost[0]));
    for (size_t i = 0; i < n;) {
        if (choice[i] == 0) {
            out.push_back(s[i]);
            if (s[i] == 0xFF) out.push_back(0xFF);
            ++i;
        } else {
            size_t len = choice[i], dist = match_dist[i];
            out.push_back(0xFF);
            out.push_back(uint8_t(((dist - 1) << 2) | (len - 3)));
            i += len;
        }
    }
    return out;
}

}  // namespace tarv::archive
