// Finding patch files, and the listing of what a set of patch folders does.
#include "files/patch_folders.h"

#include <algorithm>
#include <system_error>

#include "common/ascii_case.h"
#include "common/sjis.h"
#include "files/data_file.h"
#include "files/files_state.h"

namespace fs = std::filesystem;

namespace tarv {

namespace {

// True for a path a patch may answer: relative and never climbing with "..".
bool patchable(std::string_view path) {
    // An empty path, or one starting at a root with either separator, is refused.
    if (path.empty() || path[0] == '\\' || path[0] == '/') return false;
    if (path.size() > 1 && path[1] == ':') return false;  // a drive letter
    size_t start = 0;
    // Runs to one past the end so the last component is checked too; for "a\..\b" the separator at
    // index 4 closes "..", and the path is refused.
    for (size_t i = 0; i <= path.size(); ++i) {
        // A Shift_JIS lead byte is skipped together with its trail byte, since a trail byte can
        // equal '\' and must not split a component.
        if (i < path.size() && is_sjis_lead(static_cast<unsigned char>(path[i]))) {
            ++i;
            continue;
        }
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            if (path.substr(start, i - start) == "..") return false;
            start = i + 1;
        }
    }
    return true;
}

std::optional<fs::path> regular_file_in(FilesState& files, const fs::path& folder,
                                        std::string_view path) {
    // Only a regular file counts, so a folder of that name gives no hit; the error code keeps the
    // check from throwing, and an error counts as no hit.
    auto hit = files.resolver.resolve(folder, path);
    std::error_code ec;
    if (hit && fs::is_regular_file(*hit, ec)) return hit;
    return std::nullopt;
}

// A name on disk as a data path component: Shift_JIS when the UTF-8 name
// has an exact Shift_JIS spelling, else the bytes as they are.
std::string data_component(const std::string& name) {
    // The round trip decides: a name whose Shift_JIS form does not convert back to the same UTF-8
    // keeps its UTF-8 bytes.
    std::string s = sjis_from_utf8(name);
    return utf8_from_sjis(s) == name ? s : name;
}

std::string data_path_of(const fs::path& relative) {
    std::string out;
    for (const auto& part : relative) {
        // Components are joined with backslashes, the separator data paths use.
        if (!out.empty()) out += '\\';
        out += data_component(part.native());
    }
    return out;
}

}  // namespace

std::vector<fs::path> gather_patch_folders(FilesState& files, const std::vector<fs::path>& given) {
    std::vector<fs::path> folders;
    std::error_code ec;
    // Given paths that are not directories are dropped without a message; the game folder's own
    // "patch" folder goes last, so folders given by the player take precedence over it.
    for (const fs::path& f : given) {
        if (fs::is_directory(f, ec)) folders.push_back(fs::absolute(f, ec));
    }
    if (auto own = files.resolver.resolve(files.game_folder, "patch");
        own && fs::is_directory(*own, ec)) {
        folders.push_back(*own);
    }
    return folders;
}

std::optional<fs::path> find_patch_file(FilesState& files, std::string_view data_path) {
    // With no folders, or an absolute or climbing path, the prefix lock is never taken.
    if (files.patch_folders.empty() || !patchable(data_path)) return std::nullopt;
    // The prefix is copied once, so every folder is tried with the same prefix even if a script
    // changes it meanwhile.
    const std::string prefix = get_data_folder_prefix(files);
    // Folder order decides first: a prefixed hit in the first folder beats a plain hit in the
    // second.
    for (const fs::path& folder : files.patch_folders) {
        if (auto hit = regular_file_in(files, folder, data_path)) return hit;
        // A prefix that is itself absolute or climbs is skipped, so prefixed lookups also stay
        // inside the patch folder.
        if (!prefix.empty() && patchable(prefix)) {
            if (auto hit = regular_file_in(files, folder, prefix + std::string(data_path)))
                return hit;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> resolve_game_file(FilesState& files, std::string_view data_path) {
    if (auto hit = find_patch_file(files, data_path)) return hit;
    // Without a patch, the resolver's result for the game folder is returned with no check that it
    // is a regular file.
    return files.resolver.resolve(files.game_folder, data_path);
}

std::vector<PatchedFile> list_patched(FilesState& files, ErrorLog& log) {
    std::vector<PatchedFile> out;
    std::vector<std::string> seen;
    for (const fs::path& folder : files.patch_folders) {
        std::vector<fs::path> found;
        std::error_code ec;
        // An unreadable folder, or an error partway through the walk, ends that folder's listing
        // with what was found so far.
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->is_regular_file(ec)) found.push_back(it->path());
        }
        std::sort(found.begin(), found.end());
        for (const fs::path& file : found) {
            PatchedFile p{file, data_path_of(file.lexically_relative(folder)),
                          PatchedFile::Replaces::nothing};
            // A data path already claimed, compared with equal_folded, marks this file hidden, and
            // no lookup of the game's own data is made for it.
            const bool hidden = std::any_of(seen.begin(), seen.end(), [&](const std::string& s) {
                return equal_folded(s, p.data_path);
            });
            if (hidden) {
                p.replaces = PatchedFile::Replaces::hidden;
            } else {
                seen.push_back(p.data_path);
                // Only the first file for a data path asks what the game has there; with neither a
                // loose file nor an archive entry, it stays at nothing.
                switch (unpatched_source(files, log, p.data_path)) {
                    case DataSource::loose_file:
                        p.replaces = PatchedFile::Replaces::loose_file;
                        break;
                    case DataSource::archive_entry:
                        p.replaces = PatchedFile::Replaces::archive_entry;
                        break;
                    case DataSource::none:
                        break;
                }
            }
            out.push_back(std::move(p));
        }
    }
    return out;
}

}  // namespace tarv
