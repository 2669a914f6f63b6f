// The player's own section of the settings file (settings.ini in the
// configuration folder, beside the [gamepad] section): choices about the
// engine rather than the game, a line each. Today one:
//   [player]
//   lang = en
// gives the default for --lang (ja, en or system); the command line wins.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarv {

struct PlayerSettings {
    std::string lang;  // ja, en, system; empty when the file says nothing
};

// Applies the [player] section of a settings file's text to `out`. Lines it
// cannot read are named in `warnings` (one a line) and left out.
void read_player_section(std::string_view text, PlayerSettings& out, std::string& warnings);

// The [player] section of `config_dir`/settings.ini (none when the file is
// missing); what cannot be read is told on standard error.
PlayerSettings read_player_settings(const std::filesystem::path& config_dir);

}  // namespace tarv
