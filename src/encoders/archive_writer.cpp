/*
 * Builds the three archive byte blocks from entries sorted by the lookup's name comparison. Each
 * entry adds a five-word record to the index, its name with a closing zero byte to the names
 * block, and its packed bytes to the data block. Name and entry-size checks run before out is
 * touched, while the total-size check runs as the blocks grow.
 */
#include "encoders/archive_writer.h"

#include <algorithm>

#include "files/archive_codec.h"
#include "files/archive_format.h"

namespace tarv::archive {

namespace {
void append_u32(std::vector<uint8_t>& v, uint32_t x) {
    uint8_t b[4];
    write_u32(b, x);
    v.insert(v.end(), b, b + 4);
}
}  // namespace

bool build_archive(std::vector<SourceEntry> entries, ArchiveBytes& out, std::string& error) {
    std::sort(entries.begin(), entries.end(), [](const SourceEntry& a, const SourceEntry& b) {
        return compare_names(a.name, b.name) < 0;
    });
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].name;
        if (name.empty() || name.find('\0') != std::string::npos) {
            error = "entry name is empty or holds a zero byte";
            return false;
        }
        // Sorting places names that compare equal next to each other, so checking neighbours finds
        // every such pair.
        if (i > 0 && compare_names(entries[i - 1].name, name) == 0) {
            error = "two entries differ only in letter case: " + entries[i - 1].name + ", " + name;
            return false;
        }
        if (entries[i].data.size() > 0x7FFFFFFFu) {
            error = "entry too large: " + name;
            return false;
        }
    }
    // The whole index, count * kIndexEntrySize + kTrailerSize, must fit in 32 bits.
    if (entries.size() > (0xFFFFFFFFu - kTrailerSize) / kIndexEntrySize) {
        error = "too many entries";
        return false;
    }

    out = {};
    out.index.reserve(entries.size() * kIndexEntrySize + kTrailerSize);
    for (const SourceEntry& e : entries) {
        std::vector<uint8_t> packed = pack(e.data);
        // Checked before appending, so every offset written below fits a uint32_t; on this failure
        // out is left partly filled.
        if (out.names.size() + e.name.size() + 1 + kTrailerSize > 0xFFFFFFFFu ||
            out.data.size() + packed.size() > 0xFFFFFFFFu) {
            error = "archive too large (over 4 GiB)";
            return false;
        }
        // Record words in order: name offset, data offset, packed size, reserved zero, unpacked
        // size.
        append_u32(out.index, uint32_t(out.names.size()));
        append_u32(out.index, uint32_t(out.data.size()));
        append_u32(out.index, uint32_t(packed.size()));
        append_u32(out.index, 0);
        append_u32(out.index, uint32_t(e.data.size()));
        out.names.insert(out.names.end(), e.name.begin(), e.name.end());
        out.names.push_back(0);
        out.data.insert(out.data.end(), packed.begin(), packed.end());
    }
    append_u32(out.index, uint32_t(entries.size()));
    append_u32(out.names, uint32_t(out.names.size()));
    return true;
}

}  // namespace tarv::archive
