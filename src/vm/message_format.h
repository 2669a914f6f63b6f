// printf-style formatting of the engine's own Japanese messages: the format
// is written in UTF-8 in the sources and converted to Shift_JIS first (no
// '%' can be a Shift_JIS trail byte, so the converted format is safe).
#pragma once

#include <cstdio>
#include <string>

#include "common/sjis.h"

namespace tarv {

template <typename... Args>
std::string sjis_format(const char* utf8_format, Args... args) {
    const std::string format = sjis(utf8_format);
    if constexpr (sizeof...(Args) == 0) {
        return format;
    } else {
        char buf[2048];
        const int n = std::snprintf(buf, sizeof buf, format.c_str(), args...);
        if (n < 0) return {};
        return std::string(buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1);
    }
}

}  // namespace tarv
