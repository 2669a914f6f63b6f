// Game data as the running engine reads it: the files layer's reader with
// the engine's error log, and the out-of-memory box shown on the main window.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tarv {

struct Engine;

// Reads the whole file at the data path (backslashes, Shift_JIS bytes) into
// `out`. Returns the byte count, or 0 / a negative number when it cannot be read.
int64_t read_data_file(Engine& engine, std::string_view path, std::vector<uint8_t>& out);
bool data_file_exists(Engine& engine, std::string_view path);

}  // namespace tarv
