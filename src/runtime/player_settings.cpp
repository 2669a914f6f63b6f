/*
 * Reads the [player] section of settings.ini. read_player_settings loads the file and hands its
 * text to read_player_section, which keeps a valid lang value and collects a numbered warning for
 * every other line; the warnings are printed once on standard error.
 */
#include "runtime/player_settings.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "common/settings_file.h"

namespace tarv {

void read_player_section(std::string_view text, PlayerSettings& out, std::string& warnings) {
    for_each_settings_line(text, "[player]", [&](int number, std::string_view line) {
        const std::string where = "line " + std::to_string(number) + ": ";
        const size_t eq = line.find('=');
        // Only the lang key is known; any other key, or a line without '=', is reported and
        // skipped.
        if (eq == std::string_view::npos || trimmed(line.substr(0, eq)) != "lang") {
            warnings += where + "cannot read \"" + std::string(line) + "\"\n";
            return;
        }
        const std::string_view value = trimmed(line.substr(eq + 1));
        if (value != "ja" && value != "en" && value != "system") {
            warnings +=
                where + "lang is ja, en or system, not \"" + std::string(value) + "\"; left out\n";
            return;
        }
        // A later valid lang line overrides an earlier one.
        out.lang = value;
    });
}

PlayerSettings read_player_settings(const std::filesystem::path& config_dir) {
    PlayerSettings settings;
    const std::filesystem::path file = config_dir / "settings.ini";
    std::ifstream in(file, std::ios::binary);
    if (!in) return settings;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string warnings;
    read_player_section(text, settings, warnings);
    if (!warnings.empty())
        std::fprintf(stderr, "tarv: %s: [player]:\n%s", file.c_str(), warnings.c_str());
    return settings;
}

}  // namespace tarv
