#include "platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace tarv {

namespace {

fs::path home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return fs::current_path();
}

// The XDG variable when it holds an absolute path (relative ones are to be
// ignored), else the fallback below the home folder.
fs::path xdg_base(const char* variable, const char* fallback) {
    if (const char* v = std::getenv(variable); v && v[0] == '/') return v;
    return home_dir() / fallback;
}

}  // namespace

fs::path xdg_config_dir() {
    return xdg_base("XDG_CONFIG_HOME", ".config") / "Orvik";
}

fs::path xdg_user_data_root() {
    return xdg_base("XDG_DATA_HOME", ".local/share") / "Orvik";
}

}  // namespace tarv
