// Building an archive triple in memory from named entries: sorts them in
// the lookup's name order, packs each one and lays out the index (.at2),
// names (.nme) and data (.det) bytes. Used by the packing tool and tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarv::archive {

struct SourceEntry {
    std::string name;  // entry name: Shift_JIS, backslash-separated, no archive folder
    std::vector<uint8_t> data;
};

struct ArchiveBytes {
    std::vector<uint8_t> index;  // .at2
    std::vector<uint8_t> names;  // .nme
    std::vector<uint8_t> data;   // .det
};

// False with `error` set when two names are equal under the lookup's case
// folding, a name is empty or holds a zero byte, or the archive would not
// fit the format's 32-bit sizes and offsets. The reserved index field holds
// 0, the index trailer the entry count, the names trailer the size of the
// names block.
bool build_archive(std::vector<SourceEntry> entries, ArchiveBytes& out, std::string& error);

}  // namespace tarv::archive
