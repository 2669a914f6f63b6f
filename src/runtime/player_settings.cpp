#include "runtime/player_settings.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace tarv {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

void read_player_section(std::string_view text, PlayerSettings& out, std::string& warnings) {
    bool inside = false;
    int number = 0;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++number;
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[') {
            inside = line == "[player]";
            continue;
        }
        if (!inside) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || trimmed(line.substr(0, eq)) != "lang") {
            warnings += where + "cannot read \"" + std::string(line) + "\"\n";
            continue;
        }
        const std::string_view value = trimmed(line.substr(eq + 1));
        if (value != "ja" && value != "en" && value != "system") {
            warnings +=
                where + "lang is ja, en or system, not \"" + std::string(value) + "\"; left out\n";
            continue;
        }
        out.lang = value;
    }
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
