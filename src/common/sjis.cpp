// Shift_JIS <-> UTF-8 through iconv's CP932 table. Each thread keeps its own
// pair of conversion descriptors (an iconv descriptor carries shift state and
// must not be shared between threads).
#include "common/sjis.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace tarv {

namespace {

class Converter {
  public:
    // A C library without a CP932 table (the browser build's) has plain
    // Shift_JIS, which holds the same JIS characters without CP932's
    // vendor rows.
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (!ok()) cd_ = iconv_open(plain(to), plain(from));
    }
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }
    void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

  private:
    static const char* plain(const char* name) {
        return std::string_view(name) == "CP932" ? "SHIFT_JIS" : name;
    }
    iconv_t cd_;
};

// Length of the UTF-8 sequence starting at s[0], or 0 when it is not a
// well-formed sequence.
size_t utf8_sequence_length(std::string_view s) {
    const auto c = static_cast<unsigned char>(s[0]);
    size_t n = 0;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    else
        return 0;
    if (s.size() < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
    }
    return n;
}

// Runs the whole input through `conv`. At a sequence that cannot be converted
// `skip` says how many input bytes to drop and `replacement` is written in
// their place.
template <typename Skip>
std::string convert(Converter& conv, std::string_view in, std::string_view replacement, Skip skip) {
    std::string out;
    if (in.empty()) return out;
    if (!conv.ok()) {
        // No table: keep ASCII, replace everything else.
        for (char c : in) {
            if (static_cast<unsigned char>(c) < 0x80)
                out += c;
            else
                out += replacement;
        }
        return out;
    }
    conv.reset();
    out.resize(in.size() * 3 + 16);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    size_t used = 0;
    while (src_left > 0) {
        char* dst = out.data() + used;
        size_t dst_left = out.size() - used;
        const size_t r = iconv(conv.get(), &src, &src_left, &dst, &dst_left);
        used = out.size() - dst_left;
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ (invalid or unmappable) or EINVAL (cut-off sequence at the end).
        const size_t n =
            std::min(src_left, std::max<size_t>(1, skip(std::string_view(src, src_left))));
        src += n;
        src_left -= n;
        out.resize(std::max(out.size(), used + replacement.size() + 16));
        out.replace(used, replacement.size(), replacement);
        used += replacement.size();
        conv.reset();
    }
    out.resize(used);
    return out;
}

}  // namespace

std::string utf8_from_sjis(std::string_view sjis) {
    thread_local Converter conv("UTF-8", "CP932");
    // A bad byte is dropped alone so that an ASCII trail byte after a broken
    // lead byte still comes through.
    return convert(conv, sjis, "\xEF\xBF\xBD", [](std::string_view) { return size_t{1}; });
}

std::string sjis_from_utf8(std::string_view utf8) {
    thread_local Converter conv("CP932", "UTF-8");
    // A character without a Shift_JIS code becomes '?' as a whole.
    return convert(conv, utf8, "?", [](std::string_view rest) {
        const size_t n = utf8_sequence_length(rest);
        return n == 0 ? size_t{1} : n;
    });
}

}  // namespace tarv
