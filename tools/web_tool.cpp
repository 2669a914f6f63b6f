// tarvkit web: a static web site that plays one game in the browser: the
// browser build of the engine with its page, the fonts, a SoundFont when the
// game plays MIDI music, and the game's files with the list the page fetches
// them by (files.json).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "common/sjis.h"
#include "common/text_encoding.h"
#include "common/trace.h"
#include "film_convert.h"
#include "tool_commands.h"

namespace fs = std::filesystem;
using namespace tarv;

namespace tarvkit {
namespace {

const char kWebHelp[] =
    "usage: tarvkit web GAMEDIR -o SITE [--engine DIR] [--fonts DIR] [--soundfont FILE]\n"
    "                   [--keep-films]\n"
    "\n"
    "Writes a static web site into SITE that plays the game in GAMEDIR in a\n"
    "browser; upload SITE to any web server (it needs no special headers).\n"
    "index.html plays the game; start.html, when the engine brought it,\n"
    "opens any game the player has on their own device.\n"
    "\n"
    "SITE gets the engine and its page (tarv.js, tarv.wasm, index.html, ...),\n"
    "fonts/ with fonts.json, game/ with every file of GAMEDIR (hidden files\n"
    "left out; names that are not UTF-8 are read as Shift_JIS and written in\n"
    "UTF-8) and files.json, and soundfont.sf2 when the game has MIDI music.\n"
    "\n"
    "Films (.avi, .mpg, .mpeg, .wmv, .mp4, .mov, .ogv, .webm, .mkv) other than\n"
    "WebM with VP8 or VP9 and Vorbis or Opus are converted to WebM (VP8 and\n"
    "Vorbis, at their own size, frame rate and sample rate) under their own\n"
    "file name, which the script names; this can take a while for long films.\n"
    "A film that cannot be read or converted is copied as it is, with a warning.\n"
    "\n"
    "SITE must be new, empty, or a site this command wrote before: then the\n"
    "files it wrote then are replaced, and files added by hand stay.\n"
    "\n"
    "  --engine DIR     the browser build: a folder with tarv.js, tarv.wasm and\n"
    "                   the page's files (scripts/web makes build-web/engine).\n"
    "                   Looked for otherwise in web/ beside tarvkit, in\n"
    "                   ../share/tarv/web from it, and in ../build-web/engine\n"
    "                   (a source tree's build/ folder).\n"
    "  --fonts DIR      the fonts (.ttf, .ttc, .otf) to serve; by default the\n"
    "                   engine folder's fonts/, else the IPA fonts installed here.\n"
    "  --soundfont FILE the SoundFont for MIDI music; by default the General MIDI\n"
    "                   one installed here (TimGM6mb.sf2), when the game has MIDI.\n"
    "  --keep-films     copy every film as it is, converting none.\n";

// What this command leaves in a site it wrote: the files it wrote, one a
// line, so that the next run may replace them and nothing else.
constexpr const char* kMarker = ".tarvkit-web";
constexpr const char* kMarkerHeading = "# written by tarvkit web; rewritten by its next run";

const char* const kEngineFiles[] = {"tarv.js", "tarv.wasm", "index.html", "page.js"};
// Names in an engine folder that are not the engine's (a site used as one).
const char* const kNotEngine[] = {kMarker, "files.json", "fonts.json", "soundfont.sf2"};
const char* const kInstalledFonts[] = {
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf",
    "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf",
    "/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf",
};
const char* const kInstalledSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct Options {
    std::string game, site, engine, fonts, soundfont;
    bool keep_films = false;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "tarvkit web: %s\n", message.c_str());
    return 1;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string extension(const fs::path& p) {
    return lower(p.extension().string());
}

bool parse(const Args& args, Options& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string* value = a == "-o"            ? &o.site
                             : a == "--engine"    ? &o.engine
                             : a == "--fonts"     ? &o.fonts
                             : a == "--soundfont" ? &o.soundfont
                                                  : nullptr;
        if (a == "--keep-films") {
            o.keep_films = true;
        } else if (value && i + 1 < args.size()) {
            *value = args[++i];
        } else if (value) {
            error = a + " needs a name after it";
            return false;
        } else if (o.game.empty() && !a.empty() && a[0] != '-') {
            o.game = a;
        } else {
            error = "unexpected argument '" + a + "'";
            return false;
        }
    }
    if (o.game.empty()) error = "missing the game folder";
    else if (o.site.empty()) error = "missing -o SITE";
    return error.empty();
}

// The folder this program is in, when the system says (Linux); else empty.
fs::path program_folder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

bool is_engine(const fs::path& dir) {
    std::error_code ec;
    return std::all_of(std::begin(kEngineFiles), std::end(kEngineFiles),
                       [&](const char* f) { return fs::is_regular_file(dir / f, ec); });
}

// The browser build's folder, or empty with `tried` listing where it looked.
fs::path find_engine(const Options& o, std::string& tried) {
    std::vector<fs::path> places;
    if (!o.engine.empty()) {
        places.push_back(o.engine);
    } else if (const fs::path here = program_folder(); !here.empty()) {
        places = {here / "web", here / ".." / "share" / "tarv" / "web",
                  here / ".." / "build-web" / "engine"};
    }
    for (const fs::path& p : places) {
        if (is_engine(p)) return p.lexically_normal();
        tried += (tried.empty() ? "" : ", ") + p.lexically_normal().string();
    }
    return {};
}

// True when `inner` is `outer` or lies inside it.
bool within(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(inner, ec), b = fs::weakly_canonical(outer, ec);
    const auto [end, _] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    return end == b.end();
}

// A name in the site: valid UTF-8 as it is, anything else read as Shift_JIS
// (the engine looks for a game's file under both names).
std::string site_name(const fs::path& relative) {
    std::string out;
    for (const fs::path& part : relative) {
        const std::string s = part.string();
        if (!out.empty()) out += '/';
        out += valid_utf8(s) ? s : utf8_from_sjis(s);
    }
    return out;
}

bool hidden(const fs::path& relative) {
    return std::any_of(relative.begin(), relative.end(),
                       [](const fs::path& part) { return part.string()[0] == '.'; });
}

// Removes what an earlier run wrote (as its marker lists it) and the
// folders that leaves empty. False when SITE holds files but is no such site.
bool clear_site(const fs::path& site, std::string& error) {
    std::error_code ec;
    if (!fs::exists(site, ec)) return true;
    if (!fs::is_directory(site, ec)) {
        error = site.string() + " is not a folder";
        return false;
    }
    if (fs::is_empty(site, ec)) return true;
    std::ifstream marker(site / kMarker);
    std::string line;
    if (!marker || !std::getline(marker, line) || line != kMarkerHeading) {
        error = site.string() +
                " is not empty and is no site tarvkit web wrote: name a new or empty folder";
        return false;
    }
    std::set<fs::path> folders;
    while (std::getline(marker, line)) {
        const fs::path rel = fs::path(line).lexically_normal();
        if (line.empty() || rel.is_absolute() || *rel.begin() == "..") continue;
        fs::remove(site / rel, ec);
        for (fs::path up = rel.parent_path(); !up.empty(); up = up.parent_path()) {
            folders.insert(up);
        }
    }
    // Deepest first: a folder is removed only once it is empty.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        if (fs::is_empty(site / *it, ec)) fs::remove(site / *it, ec);
    }
    fs::remove(site / kMarker, ec);
    return true;
}

// The site being written: every file goes through here, so that the marker
// lists them all.
class SiteWriter {
  public:
    explicit SiteWriter(fs::path site) : site_(std::move(site)) {}

    bool copy(const fs::path& from, const std::string& to) {
        std::error_code ec;
        const fs::path target = site_ / fs::path(to);
        fs::create_directories(target.parent_path(), ec);
        if (!ec) fs::copy_file(from, target, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error_ = "cannot copy " + from.string() + " to " + target.string() + ": " +
                     ec.message();
            return false;
        }
        written_.push_back(to);
        return true;
    }
    // Writes `to` through `make`, which fills the temporary file it is
    // given (in the same folder, so that the finished file replaces any
    // earlier one at once); false, with nothing left behind, when it fails.
    bool make(const std::string& to, const std::function<bool(const fs::path&)>& make) {
        std::error_code ec;
        const fs::path target = site_ / fs::path(to);
        const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".part");
        fs::create_directories(target.parent_path(), ec);
        if (ec || !make(temp) || (fs::rename(temp, target, ec), ec)) {
            fs::remove(temp, ec);
            return false;
        }
        written_.push_back(to);
        return true;
    }
    bool write(const std::string& to, const std::string& text) {
        const fs::path target = site_ / fs::path(to);
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (!write_output(target.string(), text)) {
            error_ = "cannot write " + target.string();
            return false;
        }
        written_.push_back(to);
        return true;
    }
    // {"files":[...]}: the files of a folder of the site, as the page
    // fetches them (paths relative to the folder, '/' between folders).
    bool write_list(const std::string& folder, const std::vector<std::string>& names,
                    const std::string& list_name) {
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        std::string json = "{\"files\":[";
        for (size_t i = 0; i < sorted.size(); ++i) {
            json += (i ? "," : "") + json_quote(sorted[i]);
        }
        return write(folder + "/" + list_name, json + "]}\n");
    }
    bool finish() {
        std::string text = std::string(kMarkerHeading) + "\n";
        for (const std::string& f : written_) text += f + "\n";
        return write_output((site_ / kMarker).string(), text);
    }
    const std::string& error() const { return error_; }

  private:
    fs::path site_;
    std::vector<std::string> written_;
    std::string error_;
};

// A film goes into the site as browsers play it: as it is when they do,
// else converted to WebM under its own name (the page reads its bytes, not
// its name). One that cannot be read or converted is copied, with a
// warning: the rest of the game still plays. Counts the films converted.
bool publish_movie(SiteWriter& out, const fs::path& from, const std::string& to,
                   int& converted) {
    const std::string name = from.filename().string();
    const FilmProbe probe = probe_film(from);
    if (probe.verdict == FilmProbe::kPlays) return out.copy(from, to);
    std::string why = probe.why;
    if (probe.verdict == FilmProbe::kConvert) {
        std::printf("tarvkit web: converting %s (%s) to WebM ...\n", name.c_str(),
                    probe.format.c_str());
        std::fflush(stdout);
        FilmResult result;
        if (out.make(to, [&](const fs::path& temp) { return convert_film(from, temp, result); })) {
            // A damaged film converts as far as it can be read, as far as
            // the engine would play it.
            if (result.seconds + 0.5 < result.stated) {
                std::fprintf(stderr,
                             "tarvkit web: warning: %s: damaged: %.1f s of its %.1f s could be "
                             "read and converted\n",
                             from.string().c_str(), result.seconds, result.stated);
            }
            ++converted;
            return true;
        }
        why = result.why.empty() ? "the converted film could not be written" : result.why;
    }
    std::fprintf(stderr,
                 "tarvkit web: warning: %s: %s; copied as it is, which browsers may not play\n",
                 from.string().c_str(), why.c_str());
    return out.copy(from, to);
}

bool is_movie(const fs::path& p) {
    static const std::set<std::string> kinds = {".mpg", ".mpeg", ".avi", ".wmv", ".mp4",
                                                ".webm", ".ogv", ".mov", ".mkv"};
    return kinds.count(extension(p)) != 0;
}

struct GameFile {
    fs::path from;
    std::string name;  // in game/
    uintmax_t size;
};

bool list_game(const fs::path& game, std::vector<GameFile>& files, std::string& error) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(game, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path rel = it->path().lexically_relative(game);
        if (hidden(rel)) {
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(ec)) continue;
        files.push_back({it->path(), site_name(rel), it->file_size(ec)});
    }
    if (ec) error = game.string() + ": " + ec.message();
    return !ec;
}

std::string megabytes(uintmax_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1048576.0);
    return text;
}

// Copies the game into game/, its films as browsers play them unless
// `keep_films`, with a progress line at every tenth of a big game. Sets
// `has_midi` when a MIDI file is among its files.
bool copy_game(SiteWriter& out, const std::vector<GameFile>& files, bool keep_films,
               bool& has_midi, int& converted) {
    uintmax_t total = 0, copied = 0;
    for (const GameFile& f : files) total += f.size;
    const bool big = total >= (uintmax_t(64) << 20);
    int shown_tenths = 0;
    std::vector<std::string> names;
    for (const GameFile& f : files) {
        const bool ok = is_movie(f.from) && !keep_films
                            ? publish_movie(out, f.from, "game/" + f.name, converted)
                            : out.copy(f.from, "game/" + f.name);
        if (!ok) return false;
        has_midi = has_midi || extension(f.from) == ".mid";
        names.push_back(f.name);
        copied += f.size;
        if (big && int(copied * 10 / total) > shown_tenths) {
            shown_tenths = int(copied * 10 / total);
            std::printf("tarvkit web: the game: %s of %s copied\n", megabytes(copied).c_str(),
                        megabytes(total).c_str());
            std::fflush(stdout);
        }
    }
    return out.write_list("game", names, "files.json");
}

// The fonts: --fonts DIR, else the engine's fonts/, else the installed IPA
// fonts. Returns how many were copied.
int copy_fonts(SiteWriter& out, const Options& o, const fs::path& engine, bool& ok) {
    std::vector<fs::path> fonts;
    const fs::path dir = !o.fonts.empty() ? fs::path(o.fonts) : engine / "fonts";
    std::error_code ec;
    if (!o.fonts.empty() && !fs::is_directory(dir, ec)) {
        std::fprintf(stderr, "tarvkit web: %s is not a folder\n", o.fonts.c_str());
        ok = false;
        return 0;
    }
    if (fs::is_directory(dir, ec)) {
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            const std::string ext = extension(e.path());
            if (e.is_regular_file(ec) && (ext == ".ttf" || ext == ".ttc" || ext == ".otf")) {
                fonts.push_back(e.path());
            }
        }
    } else if (o.fonts.empty()) {
        for (const char* f : kInstalledFonts) {
            if (fs::is_regular_file(f, ec)) fonts.push_back(f);
        }
    }
    std::sort(fonts.begin(), fonts.end());
    std::vector<std::string> names;
    for (const fs::path& f : fonts) {
        const std::string name = site_name(f.filename());
        if (!(ok = out.copy(f, "fonts/" + name))) return 0;
        names.push_back(name);
    }
    ok = out.write_list("fonts", names, "fonts.json");
    return int(fonts.size());
}

int write_site(const Options& o, const fs::path& engine) {
    const fs::path site = o.site;
    std::vector<GameFile> files;
    std::string error;
    if (!list_game(o.game, files, error)) return fail(error);
    if (!clear_site(site, error)) return fail(error);
    std::error_code ec;
    fs::create_directories(site, ec);
    if (ec) return fail("cannot make " + site.string() + ": " + ec.message());

    SiteWriter out(site);
    // The engine's top-level files (the page with its scripts and styles).
    std::vector<fs::path> engine_files;
    for (const auto& e : fs::directory_iterator(engine, ec)) {
        const std::string name = e.path().filename().string();
        const bool theirs = std::any_of(std::begin(kNotEngine), std::end(kNotEngine),
                                        [&](const char* n) { return name == n; });
        if (e.is_regular_file(ec) && !theirs) engine_files.push_back(e.path());
    }
    std::sort(engine_files.begin(), engine_files.end());
    for (const fs::path& f : engine_files) {
        if (!out.copy(f, f.filename().string())) return fail(out.error());
    }
    bool fonts_ok = true;
    const int font_count = copy_fonts(out, o, engine, fonts_ok);
    if (!fonts_ok) return out.error().empty() ? 1 : fail(out.error());
    bool has_midi = false;
    int converted = 0;
    if (!copy_game(out, files, o.keep_films, has_midi, converted)) return fail(out.error());

    std::string soundfont = o.soundfont;
    if (soundfont.empty() && has_midi && fs::is_regular_file(kInstalledSoundFont, ec)) {
        soundfont = kInstalledSoundFont;
    }
    if (!soundfont.empty() && !out.copy(soundfont, "soundfont.sf2")) return fail(out.error());
    if (!out.finish()) return fail("cannot write " + (site / kMarker).string());

    uintmax_t bytes = 0;
    for (const GameFile& f : files) bytes += f.size;
    const std::string films =
        converted ? ", " + count_of(size_t(converted), "film", "films") + " converted to WebM" : "";
    std::printf("tarvkit web: wrote %s: the engine (%s), %s, the game (%s, %s%s)%s\n",
                site.string().c_str(), engine.string().c_str(),
                count_of(size_t(font_count), "font", "fonts").c_str(),
                count_of(files.size(), "file", "files").c_str(), megabytes(bytes).c_str(),
                films.c_str(), soundfont.empty() ? "" : ", a SoundFont");
    if (font_count == 0) {
        std::fprintf(stderr, "tarvkit web: no fonts found: the game will show no text "
                             "(name a folder of fonts with --fonts DIR)\n");
    }
    if (has_midi && soundfont.empty()) {
        std::fprintf(stderr, "tarvkit web: the game has MIDI music but no SoundFont was found: "
                             "it stays silent (name one with --soundfont FILE)\n");
    }
    return 0;
}

}  // namespace

int web_main(const Args& args) {
    if (std::any_of(args.begin(), args.end(),
                    [](const std::string& a) { return a == "--help" || a == "-h"; })) {
        std::fputs(kWebHelp, stdout);
        return 0;
    }
    Options o;
    std::string error;
    if (!parse(args, o, error)) {
        std::fprintf(stderr, "tarvkit web: %s\n\n%s", error.c_str(), kWebHelp);
        return 2;
    }
    std::error_code ec;
    if (!fs::is_directory(o.game, ec)) return fail(o.game + " is not a folder");
    bool has_identity = false;
    for (const auto& e : fs::directory_iterator(o.game, ec)) {
        has_identity = has_identity || lower(e.path().filename().string()) == "gamestr.txt";
    }
    if (!has_identity) return fail(o.game + " is not a game folder: it has no gamestr.txt");
    if (within(o.site, o.game) || within(o.game, o.site)) {
        return fail("the site and the game folder must lie apart (one is inside the other)");
    }
    std::string tried;
    const fs::path engine = find_engine(o, tried);
    if (engine.empty()) {
        return fail("the browser build is not available (no tarv.js, tarv.wasm and the page in " +
                    (tried.empty() ? std::string("any known place") : tried) +
                    "); build it with scripts/web, or name its folder with --engine DIR");
    }
    if (within(engine, o.site)) {
        return fail("the site cannot be written over the engine folder it is made from");
    }
    return write_site(o, engine);
}

}  // namespace tarvkit
