/*
 * Turns the runner's command line into a CommandLine. parse_command_line splits one raw string
 * into arguments, with double quotes grouping spaces. parse_arguments then reads that list in
 * order. Runner options start with two dashes and take their value after '=' or as the next
 * argument. The engine's own options start with one dash and have their value glued on. A bare
 * argument names the game folder. The first bad option stops parsing and leaves a message in
 * error. usage_text is the help text for the same options.
 */
#include "shell/command_line.h"

#include <charconv>
#include <optional>

namespace tarv {

// Quote characters only toggle quoting and are dropped, and any byte 0x20 or below outside quotes
// ends an argument. Example: a "b c"d e gives a, b cd and e. A lone "" gives one empty argument,
// because the quote sets in_arg.
std::vector<std::string> parse_command_line(std::string_view text) {
    std::vector<std::string> args;
    std::string current;
    bool quoted = false, in_arg = false;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"') {
            quoted = !quoted;
            in_arg = true;
        } else if (c <= 0x20 && !quoted) {
            if (in_arg) args.push_back(std::move(current));
            current.clear();
            in_arg = false;
        } else {
            current += ch;
            in_arg = true;
        }
    }
    // The last argument has no whitespace after it to end it. An unclosed quote simply runs to the
    // end of the text.
    if (in_arg) args.push_back(std::move(current));
    return args;
}

namespace {

// The whole text must be a decimal number within lo..hi. Empty text, a '+' sign, any trailing byte
// or an out-of-range value gives nullopt. Example: "12x" fails because from_chars stops at 'x'.
std::optional<long long> parse_number(std::string_view s, long long lo, long long hi) {
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end check rejects partial matches that from_chars itself accepts.
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

// Largest value pool accepted with "-v": 64 Mi cells (512 MiB).
constexpr long long kMaxPool = 64LL * 1024 * 1024;

}  // namespace

// A later option overwrites an earlier one. On the first problem this returns false with error
// set, leaving out partly filled.
bool parse_arguments(const std::vector<std::string>& args, CommandLine& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // --name=value splits at the first '='. Example: "--scale=2" gives name scale and value 2,
        // while "--trace=a=b" keeps "a=b" as the value.
        if (a.rfind("--", 0) == 0) {
            std::string name = a.substr(2), value;
            bool has_value = false;
            if (auto eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
                has_value = true;
            }
            // take uses the glued value if there is one. Otherwise it consumes the next argument
            // by advancing i, so the outer loop skips it. That next argument is taken even if it
            // starts with dashes.
            auto take = [&](std::string& dst) {
                if (!has_value) {
                    if (i + 1 >= args.size()) {
                        error = "option --" + name + " needs a value";
                        return false;
                    }
                    value = args[++i];
                }
                dst = value;
                return true;
            };
            // The number must lie within lo..hi. On failure dst is left unchanged and error names
            // both the option and the text.
            auto take_number = [&](long long& dst, long long lo, long long hi) {
                std::string text;
                if (!take(text)) return false;
                auto v = parse_number(text, lo, hi);
                if (!v) {
                    error = "option --" + name + ": bad number '" + text + "'";
                    return false;
                }
                dst = *v;
                return true;
            };
            // A flag only sets its bool to true. "--help=1" and the like are errors rather than
            // being ignored.
            auto flag = [&](bool& dst) {
                if (has_value) {
                    error = "option --" + name + " takes no value";
                    return false;
                }
                dst = true;
                return true;
            };
            bool ok = true;
            // Option names are compared exactly, so case matters. --frames allows 0 to 2^62,
            // --until allows 0 to 0x7FFFFFFF ms, and --shot-every must be at least 1.
            if (name == "headless")
                ok = flag(out.headless);
            else if (name == "trace")
                ok = take(out.trace_path);
            else if (name == "frames")
                ok = take_number(out.frames, 0, 1LL << 62);
            else if (name == "until")
                ok = take_number(out.until_ms, 0, 0x7FFFFFFF);
            else if (name == "screenshot")
                ok = take(out.screenshot);
            else if (name == "shot-every")
                ok = take_number(out.shot_every, 1, 1LL << 62);
            else if (name == "shot-dir")
                ok = take(out.shot_dir);
            else if (name == "audio-out")
                ok = take(out.audio_out);
            else if (name == "input")
                ok = take(out.input_path);
            else if (name == "user-dir")
                ok = take(out.user_dir);
            else if (name == "answer") {
                // The value is stored first and checked afterwards. Only the four lowercase words
                // pass.
                ok = take(out.answer);
                if (ok && out.answer != "ok" && out.answer != "cancel" && out.answer != "yes" &&
                    out.answer != "no") {
                    error = "option --answer: expected ok, cancel, yes or no";
                    ok = false;
                }
            } else if (name == "backend") {
                // "software" maps to 0 and "gpu" to 1. Any other word is an error.
                std::string b;
                ok = take(b);
                if (ok && b == "software")
                    out.backend = 0;
                else if (ok && b == "gpu")
                    out.backend = 1;
                else if (ok) {
                    error = "option --backend: expected software or gpu";
                    ok = false;
                }
            } else if (name == "fullscreen" || name == "window") {
                // Both names are flags. --fullscreen stores 1 and --window stores 0, so whichever
                // comes last wins.
                bool on = false;
                ok = flag(on);
                out.fullscreen = name == "fullscreen" ? 1 : 0;
            } else if (name == "scale") {
                long long s = 0;
                // The scale is limited to 1..16, so the cast to int cannot overflow.
                ok = take_number(s, 1, 16);
                out.scale = int(s);
            } else if (name == "help")
                ok = flag(out.help);
            else if (name == "version")
                ok = flag(out.version);
            else {
                // Unknown double-dash options are errors, unlike unknown single-dash ones below.
                error = "unknown option " + a;
                ok = false;
            }
            if (!ok) return false;
            continue;
        }
        // Prefixes are tested in this order. Example: "-v65536" sets a pool of 65536 cells. "-v"
        // alone or "-v0" fails the 1..kMaxPool check. "-w" must match exactly.
        if (!a.empty() && a[0] == '-') {
            // The engine's own options; values are glued to the option.
            if (a.rfind("-cd", 0) == 0) {
                out.has_cd_marker = true;
                // A bare "-cd" still sets has_cd_marker, with an empty marker name.
                out.cd_marker = a.substr(3);
            } else if (a.rfind("-path", 0) == 0) {
                out.has_data_path = true;
                out.data_path = a.substr(5);
            } else if (a.rfind("-v", 0) == 0) {
                // kMaxPool is 67108864, which fits in int, so the cast at the store is exact.
                auto v = parse_number(std::string_view(a).substr(2), 1, kMaxPool);
                if (!v) {
                    error = "option -v: expected a pool size from 1 to " + std::to_string(kMaxPool);
                    return false;
                }
                out.pool_capacity = int(*v);
            } else if (a == "-w") {
                out.single_instance = false;
            }
            // Other single-dash options are ignored, as the engine always did.
            continue;
        }
        // Any argument not starting with '-', including an empty one, is the game folder. With
        // several such arguments, the last one wins.
        out.game_dir = a;
    }
    // This is checked after every argument has been read, so --shot-every and --shot-dir may come
    // in either order.
    if (out.shot_every > 0 && out.shot_dir.empty()) {
        error = "option --shot-every needs --shot-dir";
        return false;
    }
    return true;
}

// This returns a string literal, so the pointer stays valid for the whole run.
const char* usage_text() {
    return "usage: tarv [options] [GAMEDIR]\n"
           "Runs the game in GAMEDIR (default: the current directory).\n"
           "\n"
           "Engine options:\n"
           "  -w                 allow several instances; no abnormal-exit notice\n"
           "  -v<N>              value pool of N cells (default 32768)\n"
           "  -cd<NAME>          marker file looked for in CD data folders (default pic.at2)\n"
           "  -path<DIR>         data folder prefix looked in after the game folder\n"
           "\n"
           "Runner options:\n"
           "  --headless         no window, no audio device, virtual clock\n"
           "  --trace FILE       JSON Lines trace of boxes, titles, log entries and the exit ('-': "
           "stdout)\n"
           "  --frames N         stop after N main-loop passes\n"
           "  --until MS         stop when the engine clock reaches MS\n"
           "  --screenshot FILE  write the screen as PNG at exit\n"
           "  --shot-every N     write the screen every N passes into --shot-dir DIR\n"
           "  --audio-out FILE   write the mixed output as a 44100 Hz stereo 16-bit WAVE file\n"
           "  --input FILE       timed input for headless runs\n"
           "  --answer A         answer message boxes headless: ok, cancel, yes or no\n"
           "  --user-dir DIR     user folder (settings and saves)\n"
           "  --backend B        software or gpu\n"
           "  --fullscreen       start full screen\n"
           "  --window           start in a window\n"
           "  --scale N          window scale 1..16\n"
           "  --version          print the version\n"
           "  --help             print this text\n"
           "\n"
           "Exit status: 0 normal end, 1 early stop, 2 bad command line, 3 fatal script error\n"
           "(headless).\n";
}

}  // namespace tarv
