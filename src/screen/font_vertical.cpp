/*
 * Reads a GSUB table's feature list and follows each 'vert' or 'vrt2' feature to its lookups. It
 * collects their single substitutions (type 1, or type 1 inside a type 7 extension) into one glyph
 * map. Every read goes through Reader, which gives 0 for offsets outside the table, so bad offsets
 * lead to zero values rather than reads past the end. emplace keeps the first mapping seen for a
 * glyph, so earlier features and lookups take priority.
 */
#include "screen/font_vertical.h"

#include <cstring>

namespace tarv {
namespace {

// Bounds-checked big-endian reads; out-of-range reads give 0.
struct Reader {
    std::span<const uint8_t> data;
    // Checking at <= size first and then n <= size - at avoids computing at + n, which could
    // overflow. For example, with size 10, at 8 and n 2 the check passes, while at 9 fails.
    bool ok(size_t at, size_t n) const { return at <= data.size() && n <= data.size() - at; }
    uint16_t u16(size_t at) const {
        if (!ok(at, 2)) return 0;
        return uint16_t(data[at] << 8 | data[at + 1]);
    }
    uint32_t u32(size_t at) const { return uint32_t(u16(at)) << 16 | u16(at + 2); }
};

// Calls fn(glyph, coverage_index) for every glyph of a coverage table.
template <typename Fn>
void for_coverage(const Reader& r, size_t at, Fn fn) {
    const uint16_t format = r.u16(at);
    const uint16_t count = r.u16(at + 2);
    if (format == 1) {
        for (uint32_t i = 0; i < count && r.ok(at + 4 + 2 * i, 2); ++i) {
            fn(r.u16(at + 4 + 2 * i), i);
        }
    } else if (format == 2) {
        for (uint32_t i = 0; i < count && r.ok(at + 4 + 6 * i, 6); ++i) {
            const size_t rec = at + 4 + 6 * i;
            // The glyph loop counter is 32-bit, so a range ending at 0xFFFF stops instead of
            // wrapping around. A record with first > last yields no glyphs.
            const uint32_t first = r.u16(rec), last = r.u16(rec + 2), start = r.u16(rec + 4);
            for (uint32_t g = first; g <= last && g <= 0xFFFF; ++g)
                fn(uint16_t(g), start + g - first);
        }
    }
}

void read_single_subst(const Reader& r, size_t at, std::unordered_map<uint16_t, uint16_t>& out) {
    const uint16_t format = r.u16(at);
    const size_t coverage = at + r.u16(at + 2);
    if (format == 1) {
        // The delta is signed and the sum wraps modulo 65536, so glyph 10 with delta -3 maps to 7.
        const auto delta = int16_t(r.u16(at + 4));
        for_coverage(r, coverage,
                     [&](uint16_t g, uint32_t) { out.emplace(g, uint16_t(g + delta)); });
    } else if (format == 2) {
        const uint16_t count = r.u16(at + 4);
        for_coverage(r, coverage, [&](uint16_t g, uint32_t i) {
            if (i < count && r.ok(at + 6 + 2 * size_t(i), 2)) out.emplace(g, r.u16(at + 6 + 2 * i));
        });
    }
}

void read_lookup(const Reader& r, size_t at, std::unordered_map<uint16_t, uint16_t>& out) {
    const uint16_t type = r.u16(at);
    const uint16_t subtables = r.u16(at + 4);
    for (uint32_t i = 0; i < subtables; ++i) {
        const size_t sub = at + r.u16(at + 6 + 2 * i);
        // Type 1 subtables are read directly. A type 7 subtable is followed only when it has
        // format 1 and wraps type 1, and its 32-bit offset is counted from that extension
        // subtable.
        if (type == 1) {
            read_single_subst(r, sub, out);
        } else if (type == 7 && r.u16(sub) == 1 && r.u16(sub + 2) == 1) {
            read_single_subst(r, sub + r.u32(sub + 4), out);  // extension
        }
    }
}

}  // namespace

std::unordered_map<uint16_t, uint16_t> parse_vertical_forms(std::span<const uint8_t> gsub) {
    std::unordered_map<uint16_t, uint16_t> out;
    const Reader r{gsub};
    if (!r.ok(0, 10) || r.u16(0) != 1) return out;
    const size_t features = r.u16(6);
    const size_t lookups = r.u16(8);
    const uint16_t feature_count = r.u16(features);
    const uint16_t lookup_count = r.u16(lookups);
    for (uint32_t f = 0; f < feature_count; ++f) {
        const size_t rec = features + 2 + 6 * size_t(f);
        if (!r.ok(rec, 6)) break;
        // Tags are compared as four raw bytes. rec has already been checked to hold 6 bytes, so
        // the memcmp stays inside the table.
        if (std::memcmp(&gsub[rec], "vert", 4) != 0 && std::memcmp(&gsub[rec], "vrt2", 4) != 0) {
            continue;
        }
        const size_t feature = features + r.u16(rec + 4);
        const uint16_t index_count = r.u16(feature + 2);
        for (uint32_t i = 0; i < index_count; ++i) {
            const uint16_t lookup = r.u16(feature + 4 + 2 * i);
            if (lookup >= lookup_count) continue;
            read_lookup(r, lookups + r.u16(lookups + 2 + 2 * size_t(lookup)), out);
        }
    }
    return out;
}

}  // namespace tarv
