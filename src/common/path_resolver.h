// Finds data paths on disk. Game data paths use backslashes and were written
// for a case-insensitive file system with Shift_JIS names; on disk they are
// resolved with '/', component by component, case-insensitively, each
// component tried as its Shift_JIS bytes converted to UTF-8 and as the raw
// bytes. Directory listings are cached per directory. Thread-safe.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_encoding.h"

namespace tarv {

class PathResolver {
  public:
    // The existing file or folder that `data_path` (relative to `base`, or
    // absolute) names, or nothing.
    std::optional<std::filesystem::path> resolve(const std::filesystem::path& base,
                                                 std::string_view data_path);
    // Where a new file named by `data_path` would go: existing folders
    // resolved as above, the missing tail converted to UTF-8 as it is.
    std::filesystem::path resolve_for_write(const std::filesystem::path& base,
                                            std::string_view data_path);
    // UTF-8 games name their files in UTF-8: components are then taken as
    // they are, not converted from Shift_JIS.
    void set_encoding(TextEncoding encoding);
    // Forget cached listings (after the engine wrote or removed files).
    void invalidate();

  private:
    struct Listing {
        std::filesystem::file_time_type stamp{};  // the folder's time when listed
        std::vector<std::string> names;
    };
    // Name on disk of `component` inside `dir`, or nothing.
    std::optional<std::string> find_entry(const std::filesystem::path& dir,
                                          std::string_view component);
    const Listing& listing(const std::filesystem::path& dir, bool refresh);
    std::mutex mutex_;
    TextEncoding encoding_ = TextEncoding::shift_jis;
    std::map<std::filesystem::path, Listing> listings_;
};

}  // namespace tarv
