// The player's screenshot key: the game picture as the window last showed
// it, saved as a PNG in the "screenshots" folder of the user folder.
#pragma once

#include <filesystem>

namespace tarv {

class Platform;
class Trace;

// Saves the picture the platform last presented in the "screenshots" folder
// of `user_folder`, under a name made of the local date and time (with a
// counter when that name is taken), reports the path on stderr and in the
// trace, and returns it; empty when there is no picture yet or it cannot
// be written.
std::filesystem::path save_player_screenshot(Platform& platform, Trace& trace,
                                             const std::filesystem::path& user_folder);

}  // namespace tarv
