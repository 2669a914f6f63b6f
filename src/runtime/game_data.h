// Game data as the running engine reads it: the files layer's reader
// (files/data_file.h) with the engine's error log, the out-of-memory box
// shown on the main window and the diagnostic for a file that cannot be read.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tarv {

struct Engine;

// Reads the whole file at the data path (backslashes, Shift_JIS bytes) into
// `out`. Returns the byte count, or 0 / a negative number when it cannot be read.
int64_t read_game_data(Engine& engine, std::string_view path, std::vector<uint8_t>& out);
bool game_data_exists(Engine& engine, std::string_view path);

}  // namespace tarv
