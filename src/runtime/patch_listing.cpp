/*
 * Prints, for --list-patched, what each patch file stands in for. It builds a files state from the
 * command line's game folder, data path and patch folders without starting the engine. It then
 * lists the patched files against a fresh error log and writes one tab-separated line each.
 */
#include "runtime/patch_listing.h"

#include <filesystem>
#include <system_error>

#include "common/error_log.h"
#include "common/sjis.h"
#include "files/files_state.h"
#include "files/patch_folders.h"
#include "runtime/command_line.h"

namespace fs = std::filesystem;

namespace tarv {

namespace {

// Third-column text of each line; a value outside the switch gives an empty string.
const char* replaced_text(PatchedFile::Replaces r) {
    switch (r) {
        case PatchedFile::Replaces::loose_file:
            return "replaces a file";
        case PatchedFile::Replaces::archive_entry:
            return "replaces an archive entry";
        case PatchedFile::Replaces::nothing:
            return "adds a file";
        case PatchedFile::Replaces::hidden:
            return "unused: an earlier patch folder has it";
    }
    return "";
}

}  // namespace

int print_patched_files(const CommandLine& cl, std::FILE* out) {
    std::error_code ec;
    // No game folder given means the current folder; either is made absolute, so messages name the
    // full path.
    const fs::path game =
        fs::absolute(cl.game_dir.empty() ? fs::current_path(ec) : fs::path(cl.game_dir), ec);
    if (!fs::is_directory(game, ec)) {
        std::fprintf(stderr, "tarv: %s is not a folder\n", game.c_str());
        return 1;
    }
    FilesState files;
    files.game_folder = game;
    if (cl.has_data_path) set_data_folder_prefix(files, data_folder_prefix(cl));
    files.patch_folders = gather_patch_folders(files, cl.patch_dirs);
    if (files.patch_folders.empty()) {
        std::fprintf(stderr, "tarv: no patch folder (neither patch/ in %s nor --patch)\n",
                     game.c_str());
        return 1;
    }
    ErrorLog log;  // archives that cannot be read are logged as in a run
    log.install_folder = game;
    for (const PatchedFile& p : list_patched(files, log)) {
        // The data path is held in Shift_JIS and is converted to UTF-8 for printing.
        std::fprintf(out, "%s\t%s\t%s\n", p.file.c_str(), utf8_from_sjis(p.data_path).c_str(),
                     replaced_text(p.replaces));
    }
    return 0;
}

}  // namespace tarv
