// tarvkit pack / unpack / list: archive triples (.at2 index, .nme names,
// .det data) from and to folders.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/sjis.h"
#include "files/archive_codec.h"
#include "files/archive_format.h"
#include "encoders/archive_writer.h"
#include "tool_commands.h"

namespace fs = std::filesystem;
using namespace tarv;

namespace tarvkit {

namespace {

const char kPackHelp[] =
    "usage: tarvkit pack DIR -o BASE\n"
    "\n"
    "Packs every file under DIR into the archive BASE.at2 (index), BASE.nme\n"
    "(names) and BASE.det (packed data). Entry names are the paths relative to\n"
    "DIR with backslashes, in Shift_JIS. Data is read back by the engine as\n"
    "<name of the archive>\\<entry name>, e.g. pic\\ev\\a01.bmp from pic.at2.\n";
const char kUnpackHelp[] =
    "usage: tarvkit unpack BASE -o DIR\n"
    "\n"
    "Extracts every entry of BASE.at2/.nme/.det into DIR, creating folders.\n"
    "BASE may also be given as any of the three file names (pic.at2).\n"
    "Entries whose names would leave DIR are refused.\n";
const char kListHelp[] =
    "usage: tarvkit list BASE\n"
    "\n"
    "Lists the entries of BASE.at2/.nme/.det in index order: unpacked size,\n"
    "packed size, data offset and name (converted to UTF-8). BASE may also be\n"
    "given as any of the three file names (pic.at2).\n";

// Any `-h` or `--help` anywhere in the arguments wins, even one given as the value of `-o`.
bool wants_help(const Args& args) {
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& a) { return a == "--help" || a == "-h"; });
}

// nullopt when the file cannot be opened or a hard read error occurs; an empty file gives an empty
// vector.
std::optional<std::vector<uint8_t>> read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                               std::istreambuf_iterator<char>());
    if (f.bad()) return std::nullopt;
    return bytes;
}

// Writes through a temporary file renamed over the target.
bool write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::path tmp = p;
    // The temporary name is the full target plus ".tmp", for example pic.at2.tmp beside pic.at2.
    tmp += ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) return false;
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Flushed inside the scope so that buffered write errors show in the stream state before
        // the rename.
        f.flush();
        if (!f) return false;
    }
    std::error_code ec;
    fs::rename(tmp, p, ec);
    return !ec;
}

// Appends the extension to the string as given: "pic" becomes "pic.at2" and "a.b" becomes
// "a.b.at2".
fs::path with_ext(const std::string& base, const char* ext) {
    return fs::path(base + ext);
}

// The archive's base name from any of its three file names ("pic.at2",
// "pic.NME") or the base name itself.
std::string archive_base(const std::string& name) {
    // Only '/' is taken as a separator. "dir/pic.AT2" gives "dir/pic", "pic.bmp" stays as it is,
    // and "dir.v/pic" stays as it is because its dot lies before the slash.
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == "at2" || ext == "nme" || ext == "det" ? name.substr(0, dot) : name;
}

int usage_error(const char* command, const std::string& error, const char* help) {
    std::fprintf(stderr, "tarvkit %s: %s\n\n%s", command, error.c_str(), help);
    return 2;
}

// A file name on disk as Shift_JIS: converted when it is UTF-8 that
// Shift_JIS can hold, otherwise taken as the raw bytes it already is.
std::string sjis_component(const std::string& native) {
    // Round-trip test: a name that Shift_JIS cannot hold does not convert back to the same UTF-8,
    // so the native bytes are kept unchanged.
    std::string s = sjis_from_utf8(native);
    return utf8_from_sjis(s) == native ? s : native;
}

// Splits an entry name at backslashes; a Shift_JIS lead byte keeps its
// trail byte (which may be 0x5C) in the component.
std::vector<std::string> split_entry_name(std::string_view name) {
    // Starts with one empty part, so "" gives {""} and "a\\" gives {"a", ""}; unpack refuses both
    // through the empty part.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // A lead byte in the last position has no trail byte and is handled like any other byte.
        if (is_sjis_lead(c) && i + 1 < name.size()) {
            parts.back() += name[i];
            parts.back() += name[++i];
        } else if (c == '\\') {
            parts.emplace_back();
        } else {
            parts.back() += name[i];
        }
    }
    return parts;
}

// The archive files of BASE, read whole, trailers removed.
struct LoadedArchive {
    // `index` and `names` have their trailers cut off; `data` is kept whole.
    std::vector<uint8_t> index, names, data;
};

bool load_archive(const std::string& base, LoadedArchive& ar) {
    auto index = read_file(with_ext(base, ".at2"));
    auto names = read_file(with_ext(base, ".nme"));
    auto data = read_file(with_ext(base, ".det"));
    if (!index || !names || !data) {
        std::fprintf(stderr, "tarvkit: cannot read %s.at2/.nme/.det\n", base.c_str());
        return false;
    }
    // Both files must be at least as long as the trailer before `resize` subtracts it, otherwise
    // the size would wrap around.
    if (index->size() < archive::kTrailerSize || names->size() < archive::kTrailerSize) {
        std::fprintf(stderr, "tarvkit: %s: index or names file shorter than its trailer\n",
                     base.c_str());
        return false;
    }
    index->resize(index->size() - archive::kTrailerSize);
    names->resize(names->size() - archive::kTrailerSize);
    ar = {std::move(*index), std::move(*names), std::move(*data)};
    return true;
}

}  // namespace

int pack_main(const Args& args) {
    if (wants_help(args)) {
        std::fputs(kPackHelp, stdout);
        return 0;
    }
    std::string dir, base, error;
    if (!parse_in_out(args, 0, dir, base, error, "the folder to pack")) {
        return usage_error("pack", error, kPackHelp);
    }
    // The output may be given as a base name or as any of the three file names, for example
    // pic.at2 for pic.
    base = archive_base(base);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        std::fprintf(stderr, "tarvkit: %s is not a folder\n", dir.c_str());
        return 1;
    }
    std::vector<archive::SourceEntry> entries;
    // With the error-code overloads, iteration stops at the first error and the error is reported
    // after the loop; entries that are not regular files, such as folders, are skipped.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        // Each path component is converted separately and joined with backslashes, so a/b.bmp
        // under DIR becomes a\b.bmp.
        fs::path rel = it->path().lexically_relative(dir);
        std::string name;
        for (const fs::path& part : rel) {
            if (!name.empty()) name += '\\';
            name += sjis_component(part.native());
        }
        auto bytes = read_file(it->path());
        if (!bytes) {
            std::fprintf(stderr, "tarvkit: cannot read %s\n", it->path().c_str());
            return 1;
        }
        entries.push_back({std::move(name), std::move(*bytes)});
    }
    if (ec) {
        std::fprintf(stderr, "tarvkit: %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    // The count is taken before `entries` is moved into `build_archive`.
    const size_t count = entries.size();
    archive::ArchiveBytes out;
    if (!archive::build_archive(std::move(entries), out, error)) {
        std::fprintf(stderr, "tarvkit: %s\n", error.c_str());
        return 1;
    }
    const fs::path out_dir = fs::path(base).parent_path();
    // A failure to create the folder is not reported here; it shows up as a failure to write the
    // first file.
    if (!out_dir.empty()) fs::create_directories(out_dir, ec);
    if (!write_file(with_ext(base, ".at2"), out.index) ||
        !write_file(with_ext(base, ".nme"), out.names) ||
        !write_file(with_ext(base, ".det"), out.data)) {
        std::fprintf(stderr, "tarvkit: cannot write %s.at2/.nme/.det\n", base.c_str());
        return 1;
    }
    std::printf("%s, %s of packed data\n", count_of(count, "entry", "entries").c_str(),
                count_of(out.data.size(), "byte", "bytes").c_str());
    return 0;
}

int unpack_main(const Args& args) {
    if (wants_help(args)) {
        std::fputs(kUnpackHelp, stdout);
        return 0;
    }
    std::string base, dir, error;
    if (!parse_in_out(args, 0, base, dir, error, "the archive to unpack")) {
        return usage_error("unpack", error, kUnpackHelp);
    }
    LoadedArchive ar;
    if (!load_archive(archive_base(base), ar)) return 1;
    int status = 0;
    // Entries are handled in index order; a bad entry is reported and skipped, and the loop goes
    // on.
    const size_t n = archive::index_count(ar.index);
    for (size_t i = 0; i < n; ++i) {
        const archive::IndexEntry e = archive::index_entry(ar.index, i);
        const std::string_view name = archive::stored_name(ar.names, e.name_offset);
        const std::string shown = utf8_from_sjis(name);
        fs::path target = dir;
        // An empty name is refused, as is any component that is empty, ".", "..", or contains '/'.
        // This keeps every target under DIR, so "ev\\..\\x" is refused.
        bool safe = !name.empty();
        for (const std::string& part : split_entry_name(name)) {
            if (part.empty() || part == "." || part == ".." ||
                part.find('/') != std::string::npos) {
                safe = false;
                break;
            }
            // Each component goes to disk converted to UTF-8, the reverse of `sjis_component` in
            // pack.
            target /= utf8_from_sjis(part);
        }
        if (!safe) {
            std::fprintf(stderr, "tarvkit: entry %zu: refused name '%s'\n", i, shown.c_str());
            status = 1;
            continue;
        }
        // The sum is taken in 64 bits so that an offset near the 32-bit limit plus a packed size
        // cannot wrap past the check.
        if (uint64_t(e.data_offset) + e.packed_size > ar.data.size()) {
            std::fprintf(stderr, "tarvkit: %s: data outside the data file\n", shown.c_str());
            status = 1;
            continue;
        }
        // The buffer is sized by `output_capacity`; `unpack` returns how many bytes it produced,
        // and that becomes the vector's size.
        std::vector<uint8_t> bytes(archive::output_capacity(e.packed_size, e.unpacked_size));
        bytes.resize(archive::unpack(ar.data.data() + e.data_offset, e.packed_size, bytes.data(),
                                     bytes.size()));
        // A size mismatch is reported and sets status 1, but the bytes are still written.
        if (bytes.size() != e.unpacked_size) {
            std::fprintf(stderr, "tarvkit: %s: unpacked to %zu bytes, index says %u\n",
                         shown.c_str(), bytes.size(), e.unpacked_size);
            status = 1;
        }
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec || !write_file(target, bytes)) {
            std::fprintf(stderr, "tarvkit: cannot write %s\n", target.c_str());
            status = 1;
        }
    }
    // 1 if any entry was refused or failed, even though the others were extracted.
    return status;
}

int list_main(const Args& args) {
    if (wants_help(args)) {
        std::fputs(kListHelp, stdout);
        return 0;
    }
    // `list` takes exactly one argument, the archive.
    if (args.empty()) return usage_error("list", "missing the archive to list", kListHelp);
    if (args.size() > 1) {
        return usage_error("list", "unexpected argument '" + args[1] + "'", kListHelp);
    }
    LoadedArchive ar;
    if (!load_archive(archive_base(args[0]), ar)) return 1;
    const size_t n = archive::index_count(ar.index);
    for (size_t i = 0; i < n; ++i) {
        const archive::IndexEntry e = archive::index_entry(ar.index, i);
        // Columns are the unpacked size, packed size and data offset, right-aligned in 10
        // characters, then the name.
        std::printf("%10u %10u %10u  %s\n", e.unpacked_size, e.packed_size, e.data_offset,
                    utf8_from_sjis(archive::stored_name(ar.names, e.name_offset)).c_str());
    }
    std::printf("%s\n", count_of(n, "entry", "entries").c_str());
    return 0;
}

}  // namespace tarvkit
