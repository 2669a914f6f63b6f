// Resolving backslash data paths on a case-sensitive file system.
#include "common/path_resolver.h"

#include <chrono>
#include <system_error>

#include "common/ascii_case.h"
#include "common/sjis.h"
#include "common/text_encoding.h"

namespace fs = std::filesystem;

namespace tarv {

namespace {

// Splits a data path at '\' and '/'. A Shift_JIS lead byte keeps its trail
// byte, which may be 0x5C, inside the component.
std::vector<std::string> split_components(std::string_view path) {
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (is_sjis_lead(c) && i + 1 < path.size()) {
            cur += path[i];
            cur += path[++i];
        } else if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += path[i];
        }
    }
    if (!cur.empty()) parts.push_back(std::move(cur));
    return parts;
}

// The exact name first, then one differing in letter case only.
const std::string* match(const std::vector<std::string>& names, std::string_view utf8,
                         std::string_view raw) {
    for (const auto& n : names) {
        if (n == utf8 || n == raw) return &n;
    }
    for (const auto& n : names) {
        if (equal_folded(n, utf8) || equal_folded(n, raw)) return &n;
    }
    return nullptr;
}

bool is_absolute_data_path(std::string_view p) {
    return !p.empty() && (p[0] == '/' || p[0] == '\\');
}

}  // namespace

const PathResolver::Listing& PathResolver::listing(const fs::path& dir, bool refresh) {
    std::error_code ec;
    auto it = listings_.find(dir);
    if (it != listings_.end() && !refresh) return it->second;
    const auto stamp = fs::last_write_time(dir, ec);
    // An unchanged folder time proves nothing while the folder changed within
    // the last seconds: some file systems keep times in whole seconds.
    const bool settled = !ec && fs::file_time_type::clock::now() - stamp > std::chrono::seconds(2);
    if (it != listings_.end() && settled && stamp == it->second.stamp) return it->second;
    Listing fresh;
    if (!ec) fresh.stamp = stamp;
    for (fs::directory_iterator d(dir, ec), end; !ec && d != end; d.increment(ec)) {
        fresh.names.push_back(d->path().filename().native());
    }
    auto& slot = listings_[dir];
    slot = std::move(fresh);
    return slot;
}

std::optional<std::string> PathResolver::find_entry(const fs::path& dir,
                                                    std::string_view component) {
    const std::string utf8 = utf8_from_game(encoding_, component);
    if (const auto* n = match(listing(dir, false).names, utf8, component)) return *n;
    // A file created since the folder was listed shows as a new folder time.
    if (const auto* n = match(listing(dir, true).names, utf8, component)) return *n;
    return std::nullopt;
}

std::optional<fs::path> PathResolver::resolve(const fs::path& base, std::string_view data_path) {
    std::lock_guard lock(mutex_);
    const auto parts = split_components(data_path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        fs::path cur = is_absolute_data_path(data_path) ? fs::path("/") : base;
        bool found = true;
        for (const auto& part : parts) {
            if (part == ".") continue;
            if (part == "..") {
                cur /= "..";
                continue;
            }
            auto name = find_entry(cur, part);
            if (!name) {
                found = false;
                break;
            }
            cur /= *name;
        }
        std::error_code ec;
        if (found && fs::exists(cur, ec)) return cur;
        if (!found) return std::nullopt;
        // A cached entry that has gone: list the folders again once.
        listings_.clear();
    }
    return std::nullopt;
}

fs::path PathResolver::resolve_for_write(const fs::path& base, std::string_view data_path) {
    std::lock_guard lock(mutex_);
    fs::path cur = is_absolute_data_path(data_path) ? fs::path("/") : base;
    bool existing = true;
    for (const auto& part : split_components(data_path)) {
        if (part == ".") continue;
        if (part == "..") {
            cur /= "..";
            continue;
        }
        if (existing) {
            if (auto name = find_entry(cur, part)) {
                cur /= *name;
                continue;
            }
            existing = false;
        }
        cur /= utf8_from_game(encoding_, part);
    }
    return cur;
}

void PathResolver::set_encoding(TextEncoding encoding) {
    std::lock_guard lock(mutex_);
    encoding_ = encoding;
}

void PathResolver::invalidate() {
    std::lock_guard lock(mutex_);
    listings_.clear();
}

}  // namespace tarv
