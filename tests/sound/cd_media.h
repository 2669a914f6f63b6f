// Ripped-track files made at test time: WAVE written by hand and FLAC
// encoded with FFmpeg's encoder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tarv::cd_test {

// Writes interleaved 16-bit samples as a WAVE file.
void write_wave(const std::filesystem::path& path, uint32_t rate, uint16_t channels,
                const std::vector<int16_t>& samples);
// Encodes 44100 Hz stereo 16-bit samples as a FLAC file; false on failure.
bool write_flac(const std::filesystem::path& path, const std::vector<int16_t>& stereo);

}  // namespace tarv::cd_test
