// Install information, the DirectX check and the CD data-folder search.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "common/ascii_case.h"
#include "common/sjis.h"
#include "files/files_state.h"
#include "runtime/settings.h"

namespace fs = std::filesystem;

namespace tarv {

bool parse_install_info(std::string_view bytes, Settings& s) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view name = line.substr(0, eq), data = line.substr(eq + 1);
        if (name.size() > 2048) continue;
        if (data.size() > 2048) data = data.substr(0, 2048);
        // A value without data leaves the record as it is: there is no
        // first character to read.
        if (equal_folded(name, "InstMode")) {
            if (!data.empty()) s.inst_mode = data[0] - '0';
        } else if (equal_folded(name, "InstPath")) {
            if (!data.empty()) s.install_folder = fs::path(std::string(data));
        } else if (equal_folded(name, "MV_Mode")) {
            if (!data.empty()) s.movie_mode = data[0] - '0';
        }
    }
    return true;
}

bool read_install_info(ShellState& shell) {
    if (shell.config_dir.empty()) return false;
    const fs::path file =
        shell.config_dir / (utf8_from_sjis(shell.identity.registry_name) + ".reg");
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse_install_info(bytes, shell.settings);
}

void check_directx_version(Settings& s) {
    // Every display back-end is available on this system; report the version
    // the most capable path asks for (9.0c, revision 904), so nothing is
    // switched off and no box is shown.
    s.dx_version = 0x40009;
    s.dx_revision = 904;
}

bool search_cd_data_folder(FilesState& files, const ShellState& shell) {
    set_data_folder_prefix(files, "");
    const std::string folder = shell.identity.cd_folder_name;
    const std::string marker = shell.settings.cd_marker_file;

    // Places that play the part of CD-ROM drives, in a fixed order: the game
    // folder's "cd" folder (a disc copied next to the game, kept relative so
    // the prefix does not depend on where the game is), then the mounted
    // removable media. Each is {folder to search from, prefix text of that
    // folder}.
    std::vector<std::pair<fs::path, std::string>> places;
    places.emplace_back(files.game_folder, "cd\\");
    std::error_code ec;
    const char* user = std::getenv("USER");
    std::vector<fs::path> mount_parents = {"/media", "/run/media", "/mnt"};
    if (user && *user) {
        mount_parents.insert(mount_parents.begin(), fs::path("/run/media") / user);
        mount_parents.insert(mount_parents.begin(), fs::path("/media") / user);
    }
    for (const fs::path& parent : mount_parents) {
        std::vector<fs::path> found;
        for (fs::directory_iterator d(parent, ec), end; !ec && d != end; d.increment(ec)) {
            if (d->is_directory(ec)) found.push_back(d->path());
        }
        ec.clear();
        std::sort(found.begin(), found.end());
        for (const fs::path& root : found) {
            places.emplace_back(root, sjis_from_utf8(root.string()) + "\\");
        }
    }

    for (const auto& [base, lead] : places) {
        const std::string relative =
            (base == files.game_folder ? std::string("cd\\") : "") + folder + "\\" + marker;
        auto hit = files.resolver.resolve(base, relative);
        if (!hit || !fs::is_regular_file(*hit, ec)) continue;
        std::ifstream test(*hit, std::ios::binary);
        if (!test) continue;
        set_data_folder_prefix(files, lead + folder + "\\");
        return true;
    }
    return false;
}

}  // namespace tarv
