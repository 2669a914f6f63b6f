// The command line: the engine's own options ("-w", "-v<N>", "-cd<NAME>",
// "-path<DIR>", a folder argument) and the runner's long options (headless
// runs, trace, input script, screenshots, ...). Parsing never touches the
// disk; start-up applies the result.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform_options.h"

namespace tarv {

// Splits a command-line text into arguments at bytes 0x20 and below outside
// double quotes; quotes toggle quoting and are dropped.
std::vector<std::string> parse_command_line(std::string_view text);

struct CommandLine {
    // The engine's options.
    bool single_instance = true;
    int pool_capacity = 32768;
    bool has_cd_marker = false;
    std::string cd_marker;  // "-cd"
    bool has_data_path = false;
    std::string data_path;  // "-path"
    std::string game_dir;   // the last non-option argument

    // The runner's options.
    bool headless = false;
    std::string trace_path;
    long long frames = -1;
    long long until_ms = -1;
    std::string screenshot;
    long long shot_every = 0;
    std::string shot_dir;
    std::string audio_out;
    std::string input_path;
    std::string answer;  // ok, cancel, yes, no or empty
    std::string user_dir;
    // The SoundFont for MIDI, empty for the standard places.
    std::string soundfont;
    int backend = -1;     // 0 software, 1 gpu
    int fullscreen = -1;  // 1 --fullscreen, 0 --window
    int scale = 0;
    bool exclusive_fullscreen = false;  // --fullscreen-mode exclusive
    ScaleFilter filter = ScaleFilter::sharp;
    bool integer_scale = false;
    std::vector<DisplayMode> display_modes;  // --display-modes; empty: the default list
    bool verbose = false;  // --verbose: error-log entries on stderr too
    bool vm_direct = false;  // --vm-direct: scripts run on the reference interpreter
    // The debugger: --dap (stdin/stdout), --dap-port N, --debug (terminal).
    bool dap = false;
    long long dap_port = 0;
    bool debug_terminal = false;
    bool help = false;
    bool version = false;

    // Patch folders and fast-forward.
    std::vector<std::filesystem::path> patch_dirs;  // --patch, first wins
    bool list_patched = false;                      // --list-patched
    int fast_forward = 8;  // --fast-forward: the clock's speed while the key is held; 1 is off
    // Text for translators and players.
    std::vector<std::string> text_hooks;  // --text-hook FILE, "-" or "clipboard" (repeatable)
    std::string text_hook_skip;           // --text-hook-skip SCRIPT,...
    bool utf8_text = false;               // --text-encoding utf-8
    std::string font;                     // --font FILE or face name
    std::string lang;                     // --lang ja|en|system; empty: the settings file's
    bool speak = false;                   // --speak
};

// True when the arguments ask for the help text (-h, --help) or the version
// (--version, `version` set); these win over anything else on the line,
// bad options included.
bool asks_for_help(const std::vector<std::string>& args, bool& version);

// Reads the arguments (without the program name). False with `error` set
// for a bad command line (unknown long option, missing or bad value).
bool parse_arguments(const std::vector<std::string>& args, CommandLine& out, std::string& error);

// The "-path" prefix as the lookup uses it: ending in a separator.
std::string data_folder_prefix(const CommandLine& cl);

// The --help text.
const char* usage_text();

}  // namespace tarv
