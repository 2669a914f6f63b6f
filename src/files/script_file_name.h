// Where a file a script names lives: the script gives a relative name in
// Shift_JIS with backslashes, which is joined under one folder (the install
// folder or the user folder). Existing parts are found whatever their letter
// case; new parts are converted to UTF-8. A name may not leave its folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/path_resolver.h"

namespace tarv {

// The name with "." parts dropped and ".." parts applied, joined with
// backslashes; none when it is absolute (a leading separator or a drive
// letter), climbs above its folder, or names nothing but the folder.
std::optional<std::string> contained_file_name(std::string_view sjis_name);

// A folder as scripts write paths: Shift_JIS with backslashes.
std::string script_path_text(const std::filesystem::path& folder);

// The file `sjis_name` names under `folder`; none when contained_file_name
// refuses the name. An absolute name that starts with the folder itself (as
// script_path_text gives it, which is how a script learns the user folder)
// is taken relative to it.
std::optional<std::filesystem::path> script_file_path(PathResolver& resolver,
                                                      const std::filesystem::path& folder,
                                                      std::string_view sjis_name);

}  // namespace tarv
