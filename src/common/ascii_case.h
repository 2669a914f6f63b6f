// Comparing names the way a case-insensitive file system does: ASCII
// letters fold to lower case, every other byte (Shift_JIS included) must
// match exactly.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarv {

inline char fold_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

inline bool equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (fold_ascii(a[i]) != fold_ascii(b[i])) return false;
    }
    return true;
}

}  // namespace tarv
