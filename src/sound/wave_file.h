// WAVE files as the sound channels read them: the "fmt " record and the
// "data" chunk are found by searching for their tags anywhere in the file
// (not by walking the chunks), so files with odd or broken chunk chains
// still play. Parsing never reads past the bytes it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tarv {

// The format record that follows the "fmt " tag and its size field.
struct WaveFormat {
    uint16_t tag = 0;  // 1: integer PCM
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint32_t bytes_per_second = 0;
    uint16_t block_align = 0;
    uint16_t bits = 0;
};

struct WaveFile {
    bool has_format = false;
    bool has_data = false;
    WaveFormat format;
    size_t data_offset = 0;   // first sample byte, right after the "data" size field
    uint32_t data_size = 0;   // the chunk's size field as written
    size_t data_present = 0;  // the sample bytes really in the file (never more than data_size)

    bool playable() const { return has_format && has_data; }
};

// Searches `bytes` for the format record and then, from the record on, for
// the sample data.
WaveFile parse_wave(std::span<const uint8_t> bytes);

// Why a parsed file's samples cannot be played as they are, in English, or
// empty when they can (as far as the file goes: a layout the output cannot
// take is found when a play starts).
std::string wave_problem(const WaveFile& wave);

}  // namespace tarv
