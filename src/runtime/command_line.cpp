/*
 * Turns the runner's argument list into a CommandLine without touching the disk.
 * parse_command_line splits a raw text into arguments. parse_arguments walks them once: an
 * argument starting with "--" goes to parse_long_option, any other starting with "-" goes to
 * parse_engine_option, and anything else becomes the game folder. parse_long_option reads its
 * value through a LongOption that shares the loop index and the error string, so a value taken
 * from the next argument also moves the outer loop past it. The first bad option stops parsing,
 * and validate then checks options that depend on each other. asks_for_help scans the same list on
 * its own.
 */
#include "runtime/command_line.h"

#include <charconv>
#include <optional>
#include <utility>

namespace tarv {

// A quote toggles quoting without ending the argument and sets in_arg, so `a"b c"d` gives one
// argument `ab cd`, and `x "" y` gives "x", an empty argument and "y".
std::vector<std::string> parse_command_line(std::string_view text) {
    std::vector<std::string> args;
    std::string current;
    bool quoted = false, in_arg = false;
    for (char ch : text) {
        // Compared as unsigned so that bytes from 0x80 up (multibyte text) are not negative and
        // are not taken for separators by the `<= 0x20` test.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"') {
            quoted = !quoted;
            in_arg = true;
        } else if (c <= 0x20 && !quoted) {
            // The moved-from string is cleared explicitly, because its contents after the move are
            // unspecified.
            if (in_arg) args.push_back(std::move(current));
            current.clear();
            in_arg = false;
        } else {
            current += ch;
            in_arg = true;
        }
    }
    // Keeps the last argument when the text has no trailing separator; after an unclosed quote,
    // the rest of the text stays one argument.
    if (in_arg) args.push_back(std::move(current));
    return args;
}

namespace {

// The whole text must be a number: "12x" fails because `end` stops short, an empty text fails with
// invalid_argument, and a value too large for long long fails with result_out_of_range. Bounds are
// inclusive, so with 1..16, "16" passes and "17" fails.
std::optional<long long> parse_number(std::string_view s, long long lo, long long hi) {
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

// Largest value pool accepted with "-v": 64 Mi cells (512 MiB).
constexpr long long kMaxPool = 64LL * 1024 * 1024;

// One long option ("--name", "--name=value" or "--name value") being read;
// its value is taken from the next argument when not glued with "=".
class LongOption {
  public:
    // Expects args[i] to start with "--". "--scale=2" gives name "scale" and value "2". "--trace="
    // has a value that is the empty string, and a bare "--" gives an empty name, which later falls
    // through to "unknown option".
    LongOption(const std::vector<std::string>& args, size_t& i, std::string& error)
        : args_(args), i_(i), error_(error) {
        name = args[i].substr(2);
        if (auto eq = name.find('='); eq != std::string::npos) {
            value_ = name.substr(eq + 1);
            name.resize(eq);
            has_value_ = true;
        }
    }

    // A glued value wins. Otherwise the next argument is taken whatever it looks like, even
    // another option: "--trace --headless" sets the trace path to "--headless" and advances the
    // shared index so that the loop skips it.
    bool take(std::string& dst) {
        if (!has_value_) {
            if (i_ + 1 >= args_.size()) {
                error_ = "option --" + name + " needs a value";
                return false;
            }
            value_ = args_[++i_];
        }
        dst = value_;
        return true;
    }
    // A value taken from the next argument has already been consumed even when the number is then
    // rejected. The error text quotes the bounds and the text that was received.
    bool take_number(long long& dst, long long lo, long long hi) {
        std::string text;
        if (!take(text)) return false;
        auto v = parse_number(text, lo, hi);
        if (!v) {
            error_ = "option --" + name + ": expected a whole number from " + std::to_string(lo) +
                     " to " + std::to_string(hi) + ", got '" + text + "'";
            return false;
        }
        dst = *v;
        return true;
    }
    // Only a bare option is accepted, so "--headless=1" is an error.
    bool flag(bool& dst) {
        if (has_value_) {
            error_ = "option --" + name + " takes no value";
            return false;
        }
        dst = true;
        return true;
    }
    // Always returns false, so callers can write `return o.fail(...)`.
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    std::string name;

  private:
    // These are references into parse_long_option's arguments, so a LongOption may live only
    // during that call.
    const std::vector<std::string>& args_;
    size_t& i_;
    std::string& error_;
    std::string value_;
    bool has_value_ = false;
};

// The answer is stored before it is checked; a bad one still ends parsing, because the false
// return stops parse_arguments.
bool parse_answer(LongOption& o, CommandLine& out) {
    if (!o.take(out.answer)) return false;
    if (out.answer != "ok" && out.answer != "cancel" && out.answer != "yes" && out.answer != "no") {
        return o.fail("option --answer: expected ok, cancel, yes or no");
    }
    return true;
}

bool parse_backend(LongOption& o, CommandLine& out) {
    std::string b;
    if (!o.take(b)) return false;
    if (b == "software")
        out.backend = 0;
    else if (b == "gpu")
        out.backend = 1;
    else
        return o.fail("option --backend: expected software or gpu");
    return true;
}

// Patch folders and fast-forward; `known` is set for the options of this
// group.
bool parse_patch_and_speed(LongOption& o, CommandLine& out, bool& known) {
    // Set up front and cleared only when no option of this group matched, so the caller can tell
    // "not mine" apart from "mine but failed".
    known = true;
    if (o.name == "patch") {
        std::string dir;
        if (!o.take(dir)) return false;
        out.patch_dirs.emplace_back(dir);
        return true;
    }
    if (o.name == "list-patched") return o.flag(out.list_patched);
    if (o.name == "fast-forward") {
        long long n = 0;
        // Accepts 1 to 64; per the usage text, 1 turns fast-forward off.
        const bool ok = o.take_number(n, 1, 64);
        out.fast_forward = int(n);
        return ok;
    }
    known = false;
    return true;
}

// The options for translators and players. `handled` tells whether the
// option was one of them; the result is then whether it was read.
bool parse_text_option(LongOption& o, CommandLine& out, bool& handled) {
    // On the fall-through path, handled goes back to false and the false return value is ignored
    // by the caller.
    handled = true;
    const std::string& name = o.name;
    if (name == "text-hook") {
        std::string target;
        if (!o.take(target)) return false;
        if (target.empty()) return o.fail("option --text-hook: expected a file, - or clipboard");
        out.text_hooks.push_back(target);
        return true;
    }
    if (name == "text-hook-skip") return o.take(out.text_hook_skip);
    if (name == "text-encoding") {
        std::string e;
        if (!o.take(e)) return false;
        if (e != "utf-8" && e != "utf8" && e != "shift_jis" && e != "sjis")
            return o.fail("option --text-encoding: expected utf-8 or shift_jis");
        // Only the utf-8 spellings set the flag. "shift_jis" and "sjis" both clear it, which also
        // overrides an earlier "--text-encoding utf-8".
        out.utf8_text = e == "utf-8" || e == "utf8";
        return true;
    }
    if (name == "font") return o.take(out.font);
    if (name == "lang") {
        // The value is stored in out.lang before it is checked.
        if (!o.take(out.lang)) return false;
        if (out.lang != "ja" && out.lang != "en" && out.lang != "system")
            return o.fail("option --lang: expected ja, en or system");
        return true;
    }
    if (name == "speak") return o.flag(out.speak);
    handled = false;
    return false;
}

// The runner's options; args[i] starts with "--". Moves i past a value
// given as the next argument.
bool parse_long_option(const std::vector<std::string>& args, size_t& i, CommandLine& out,
                       std::string& error) {
    // The name tests run in order, and the first match decides which option this is.
    LongOption o(args, i, error);
    const std::string& name = o.name;
    if (name == "headless") return o.flag(out.headless);
    if (name == "trace") return o.take(out.trace_path);
    // Frame counts may be 0 to 2^62. The end time is capped at 0x7FFFFFFF milliseconds, the int32
    // maximum.
    if (name == "frames") return o.take_number(out.frames, 0, 1LL << 62);
    if (name == "until") return o.take_number(out.until_ms, 0, 0x7FFFFFFF);
    if (name == "screenshot") return o.take(out.screenshot);
    if (name == "shot-every") return o.take_number(out.shot_every, 1, 1LL << 62);
    if (name == "shot-dir") return o.take(out.shot_dir);
    if (name == "audio-out") return o.take(out.audio_out);
    if (name == "input") return o.take(out.input_path);
    if (name == "user-dir") return o.take(out.user_dir);
    if (name == "soundfont") return o.take(out.soundfont);
    if (name == "vm-direct") return o.flag(out.vm_direct);
    if (name == "answer") return parse_answer(o, out);
    if (name == "backend") return parse_backend(o, out);
    // Whichever of the two comes last on the line sets `fullscreen`. `on` is thrown away: the flag
    // call only rejects a glued value.
    if (name == "fullscreen" || name == "window") {
        bool on = false;
        out.fullscreen = name == "fullscreen" ? 1 : 0;
        return o.flag(on);
    }
    if (name == "scale") {
        long long s = 0;
        const bool ok = o.take_number(s, 1, 16);
        out.scale = int(s);
        return ok;
    }
    if (name == "fullscreen-mode") {
        std::string mode;
        if (!o.take(mode)) return false;
        if (mode != "desktop" && mode != "exclusive")
            return o.fail("option --fullscreen-mode: expected desktop or exclusive");
        out.exclusive_fullscreen = mode == "exclusive";
        return true;
    }
    if (name == "filter") {
        std::string f;
        if (!o.take(f)) return false;
        // The error text lists nearest, linear and sharp as the accepted names.
        const std::optional<ScaleFilter> filter = parse_scale_filter(f);
        if (!filter) return o.fail("option --filter: expected nearest, linear or sharp");
        out.filter = *filter;
        return true;
    }
    if (name == "integer-scale") return o.flag(out.integer_scale);
    if (name == "display-modes") {
        std::string list;
        if (!o.take(list)) return false;
        if (!parse_display_modes(list, out.display_modes))
            return o.fail(
                "option --display-modes: expected WxH[,WxH...] (for example 800x600,1024x768)");
        return true;
    }
    // The initializer declares both `known` and `ok`; `ok` is returned only when the group
    // recognised the name, and otherwise the chain goes on.
    if (bool known = false, ok = parse_patch_and_speed(o, out, known); known) return ok;
    if (name == "verbose") return o.flag(out.verbose);
    // The debugger: the protocol on standard input and output or a local
    // port, or the terminal.
    if (name == "dap") return o.flag(out.dap);
    if (name == "dap-port") {
        // Giving a port turns on DAP even if the port number then fails its 1..65535 check.
        out.dap = true;
        return o.take_number(out.dap_port, 1, 65535);
    }
    if (name == "debug") return o.flag(out.debug_terminal);
    bool handled = false;
    // Holds whether the text option was read; it matters only when `handled` comes back true.
    const bool text_ok = parse_text_option(o, out, handled);
    if (handled) return text_ok;
    if (name == "help") return o.flag(out.help);
    if (name == "version") return o.flag(out.version);
    // Nothing was taken from the next argument on this path, so args[i] is the unknown argument as
    // written, "=value" included.
    return o.fail("unknown option " + args[i]);
}

// The engine's own single-dash options; values are glued to the option.
// Those it does not know are ignored, as the engine always did.
bool parse_engine_option(const std::string& a, CommandLine& out, std::string& error) {
    // `rfind(x, 0) == 0` is a prefix test. A bare "-cd" or "-path" sets the flag with an empty
    // value.
    if (a.rfind("-cd", 0) == 0) {
        out.has_cd_marker = true;
        out.cd_marker = a.substr(3);
    } else if (a.rfind("-path", 0) == 0) {
        out.has_data_path = true;
        out.data_path = a.substr(5);
    } else if (a.rfind("-v", 0) == 0) {
        // Any single-dash argument starting with "-v" must carry a number, so "-vx" is an error,
        // while unknown ones such as "-x" or "-wx" are silently ignored. kMaxPool (67108864) fits
        // in an int, so the cast keeps the value.
        auto v = parse_number(std::string_view(a).substr(2), 1, kMaxPool);
        if (!v) {
            error = "option -v: expected a pool size from 1 to " + std::to_string(kMaxPool);
            return false;
        }
        out.pool_capacity = int(*v);
    } else if (a == "-w") {
        out.single_instance = false;
    }
    return true;
}

// Checks that hold between options.
bool validate(const CommandLine& cl, std::string& error) {
    // --shot-every and --shot-dir must be given together. shot_every starts at 0, and the
    // --shot-every parser only accepts 1 or more.
    if (cl.shot_every > 0 && cl.shot_dir.empty()) {
        error = "option --shot-every needs --shot-dir";
        return false;
    }
    if (!cl.shot_dir.empty() && cl.shot_every <= 0) {
        error = "option --shot-dir needs --shot-every";
        return false;
    }
    // Timed input drives the virtual clock of a headless run; a window has
    // the player's own input.
    if (!cl.input_path.empty() && !cl.headless) {
        error = "option --input needs --headless";
        return false;
    }
    return true;
}

}  // namespace

// Two passes, so help wins over version in any order: "--version --help" asks for help. Matches
// are on whole arguments only, so "--help=1" is not counted here; an argument meant as another
// option's value, as in "--trace --help", still counts.
bool asks_for_help(const std::vector<std::string>& args, bool& version) {
    for (const std::string& a : args) {
        if (a == "-h" || a == "--help") {
            version = false;
            return true;
        }
    }
    for (const std::string& a : args) {
        if (a == "--version") {
            version = true;
            return true;
        }
    }
    return false;
}

// The index is passed by reference, so a long option that took the next argument as its value
// makes this loop skip it. Among plain arguments, including an empty string, the last one becomes
// game_dir.
bool parse_arguments(const std::vector<std::string>& args, CommandLine& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) == 0) {
            if (!parse_long_option(args, i, out, error)) return false;
        } else if (!a.empty() && a[0] == '-') {
            if (!parse_engine_option(a, out, error)) return false;
        } else {
            out.game_dir = a;
        }
    }
    // Runs only after every argument has been read, so the cross-option checks see the final
    // values.
    return validate(out, error);
}

std::string data_folder_prefix(const CommandLine& cl) {
    std::string prefix = cl.data_path;
    // A backslash is appended unless the prefix already ends in a separator: "data" becomes
    // "data\\", "data/" is left as it is, and an empty prefix stays empty.
    if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/') prefix += '\\';
    return prefix;
}

const char* usage_text() {
    // A string literal, so the returned pointer stays valid for the whole run.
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
           "  --soundfont FILE   SoundFont for MIDI music (default: an installed GM one)\n"
           "  --backend B        software or gpu\n"
           "  --fullscreen       start full screen\n"
           "  --window           start in a window\n"
           "  --scale N          window scale 1..16\n"
           "  --fullscreen-mode M  desktop (default: the picture scaled on the desktop) or\n"
           "                     exclusive (the display switched to the game's mode)\n"
           "  --filter F         scaling filter: nearest, linear or sharp (default)\n"
           "  --integer-scale    scale the picture by whole numbers only\n"
           "  --display-modes L  headless: the display modes offered, WxH[,WxH...]\n"
           "  --verbose          also print the error log's entries on standard error\n"
           "  --vm-direct        run scripts on the reference interpreter (no translation)\n"
           "  --patch DIR        files in DIR replace the game's (several allowed, first wins;\n"
           "                     the game folder's patch/ folder comes last)\n"
           "  --list-patched     print what the patch folders replace, then end\n"
           "  --fast-forward N   the game runs N times as fast while Tab (or a gamepad\n"
           "                     trigger) is held (default 8; 1 turns it off)\n"
           "  --dap              debug the game over the Debug Adapter Protocol on stdin/stdout\n"
           "                     (without GAMEDIR, the launch request's \"game\" names it)\n"
           "  --dap-port N       the same on 127.0.0.1:N (waits for one client)\n"
           "  --debug            debug the game in the terminal\n"
           "  --text-hook T      every line of text the game draws, as JSON lines to the\n"
           "                     file T ('-': stdout), or 'clipboard'; repeatable\n"
           "  --text-hook-skip L scripts whose text the hook leaves out (NAME,NAME...)\n"
           "  --text-encoding E  the game's strings: shift_jis (default) or utf-8\n"
           "  --font F           draw text with the font file or face F instead\n"
           "  --lang L           the engine's own dialogs and boxes: ja (default), en or\n"
           "                     system (English unless the system language is Japanese);\n"
           "                     the settings file's [player] lang gives the default\n"
           "  --speak            read the hooked text aloud (speech-dispatcher)\n"
           "  --version          print the version\n"
           "  -h, --help         print this text\n"
           "\n"
           "What goes wrong (script errors with their script, offset and command, data\n"
           "files that cannot be read) is reported on standard error.\n"
           "\n"
           "Exit status: 0 normal end, 1 early stop (no window possible, missing main\n"
           "script, ...), 2 bad command line or unusable output file, 3 fatal script error.\n";
}

}  // namespace tarv
