#include <fstream>
#include <iterator>

#include "common/sjis.h"
#include "runtime/settings.h"

namespace tarv {
namespace {

// Strict UTF-8: every sequence well-formed, shortest form, no surrogates,
// nothing above U+10FFFF. Shift_JIS text with any Japanese in it almost
// never passes.
bool valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        uint32_t cp = 0, min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        if (n >= s.size() - i) return false;  // cut short by the end
        for (size_t k = 1; k <= n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = cp << 6 | (t & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

std::string identity_file_text(std::string_view bytes) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (bytes.substr(0, 3) == kBom) return sjis_from_utf8(bytes.substr(3));
    for (char c : bytes) {
        // Text with bytes from 0x80 up that is valid UTF-8 was written as
        // UTF-8; plain ASCII reads the same either way.
        if (static_cast<unsigned char>(c) >= 0x80)
            return valid_utf8(bytes) ? sjis_from_utf8(bytes) : std::string(bytes);
    }
    return std::string(bytes);
}

void parse_identity_strings(std::string_view bytes, IdentityStrings& ids) {
    std::string* rows[4] = {&ids.registry_name, &ids.game_title, &ids.save_folder_name,
                            &ids.cd_folder_name};
    size_t pos = 0;
    for (std::string* row : rows) {
        if (pos >= bytes.size()) break;  // a short file keeps the remaining defaults
        size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() > 255) line = line.substr(0, 255);
        size_t cut = 0;
        while (cut < line.size() && static_cast<unsigned char>(line[cut]) > 0x20) ++cut;
        row->assign(line.substr(0, cut));
    }
}

void read_identity_strings(const std::filesystem::path& file, IdentityStrings& ids) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    parse_identity_strings(identity_file_text(bytes), ids);
}

}  // namespace tarv
