// The player's screenshot key: the game picture as the window last showed
// it, saved as a PNG in the "screenshots" folder of the user folder.
#pragma once

#include <filesystem>

namespace tarv {

struct Engine;

// Saves the picture under a name made of the local date and time (with a
// counter when that name is taken), reports the path on stderr and in the
// trace, and returns it; empty when there is no picture yet or it cannot
// be written.
std::filesystem::path save_player_screenshot(Engine& engine);

}  // namespace tarv
