/*
 * Reads the identity file, whose first four lines give the registry name, game title, save folder
 * name and CD folder name. read_identity_strings loads the raw bytes and lets an "encoding=utf-8"
 * line switch the encoding. identity_file_text then turns the bytes into Shift_JIS text where
 * needed, and parse_identity_strings fills the four strings in order.
 */
#include <fstream>
#include <iterator>

#include "common/ascii_case.h"
#include "common/sjis.h"
#include "common/text_encoding.h"
#include "runtime/settings.h"

namespace tarv {

namespace {
constexpr std::string_view kBom = "\xEF\xBB\xBF";
}  // namespace

// Trailing CR and spaces are stripped and case is folded, so "Encoding=UTF-8 \r" on line index 4
// or later counts; the first four lines hold the identity strings and are never checked.
TextEncoding identity_encoding(std::string_view bytes) {
    size_t pos = 0;
    for (int line = 0; pos < bytes.size(); ++line) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view text = bytes.substr(pos, end - pos);
        pos = end + 1;
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
        if (line >= 4 && equal_folded(text, "encoding=utf-8")) return TextEncoding::utf8;
    }
    return TextEncoding::shift_jis;
}

std::string identity_file_text(std::string_view bytes, TextEncoding encoding) {
    if (encoding == TextEncoding::utf8)
        return std::string(bytes.substr(0, 3) == kBom ? bytes.substr(3) : bytes);
    // A UTF-8 byte-order mark means UTF-8 text even when Shift_JIS was asked for; the mark is
    // dropped and the rest converted.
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
        // A value ends at the first space, CR or control byte within its first 255 bytes, so
        // "MyGame title\r" keeps "MyGame"; Shift_JIS bytes are all above 0x20 and stay.
        size_t cut = 0;
        while (cut < line.size() && static_cast<unsigned char>(line[cut]) > 0x20) ++cut;
        row->assign(line.substr(0, cut));
    }
}

TextEncoding read_identity_strings(const std::filesystem::path& file, IdentityStrings& ids,
                                   TextEncoding encoding) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened leaves `ids` untouched and returns the caller's encoding.
    if (!in) return encoding;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (identity_encoding(bytes) == TextEncoding::utf8) encoding = TextEncoding::utf8;
    parse_identity_strings(identity_file_text(bytes, encoding), ids);
    return encoding;
}

}  // namespace tarv
