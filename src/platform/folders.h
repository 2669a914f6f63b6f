// The per-user folders of both platforms: registry files under
// $XDG_CONFIG_HOME/Orvik (default ~/.config/Orvik), user folders under
// $XDG_DATA_HOME/Orvik (default ~/.local/share/Orvik).
#pragma once

#include <filesystem>

namespace tarv {

std::filesystem::path xdg_config_dir();
std::filesystem::path xdg_user_data_root();

}  // namespace tarv
