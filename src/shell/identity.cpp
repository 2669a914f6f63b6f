/*
 * Fills four identity strings from a file's bytes. These are the registry name, game title, save
 * folder name and CD folder name, taken from successive newline-separated rows. Each row is cut at
 * 255 bytes and then at its first byte of 0x20 or below.
 */
#include <fstream>
#include <iterator>

#include "shell/settings.h"

namespace tarv {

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
    // A missing or unreadable file leaves every row at its earlier value.
    if (!in) return;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    parse_identity_strings(bytes, ids);
}

}  // namespace tarv
