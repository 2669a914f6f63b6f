// Writes 16-bit PCM WAVE files: streamed (`--audio-out` appends as the run
// goes and fixes the sizes at the end) or whole from memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace tarv {

class WavWriter {
  public:
    WavWriter() = default;
    ~WavWriter() { close(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool open(const std::filesystem::path& file, int rate, int channels);
    bool is_open() const { return file_ != nullptr; }
    // Appends interleaved frames (frames x channels samples).
    bool write(const int16_t* samples, size_t frames);
    // Writes the final sizes and closes; false when anything failed.
    bool close();

  private:
    std::FILE* file_ = nullptr;
    int channels_ = 2;
    uint64_t data_bytes_ = 0;
    bool good_ = true;
};

// A whole WAVE file image of interleaved 16-bit samples.
std::vector<uint8_t> encode_wav(const int16_t* samples, size_t frames, int rate, int channels);

}  // namespace tarv
