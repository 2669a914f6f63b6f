#include "sound/wave_file.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"

namespace tarv {
namespace {

// Offset of the first occurrence of the four-byte tag at or after `from`,
// or the size of `bytes` when there is none.
size_t find_tag(std::span<const uint8_t> bytes, size_t from, const char* tag) {
    if (bytes.size() < 4) return bytes.size();
    for (size_t k = from; k + 4 <= bytes.size(); ++k) {
        if (std::memcmp(bytes.data() + k, tag, 4) == 0) return k;
    }
    return bytes.size();
}

}  // namespace

WaveFile parse_wave(std::span<const uint8_t> bytes) {
    WaveFile wave;
    const size_t fmt = find_tag(bytes, 0, "fmt ");
    // The record starts 8 bytes after the tag and needs its first 16 bytes.
    const size_t record = fmt + 8;
    if (fmt >= bytes.size() || record + 16 > bytes.size()) return wave;
    const uint8_t* r = bytes.data() + record;
    wave.has_format = true;
    wave.format.tag = load_u16le(r);
    wave.format.channels = load_u16le(r + 2);
    wave.format.rate = load_u32le(r + 4);
    wave.format.bytes_per_second = load_u32le(r + 8);
    wave.format.block_align = load_u16le(r + 12);
    wave.format.bits = load_u16le(r + 14);

    const size_t data = find_tag(bytes, record, "data");
    if (data + 8 > bytes.size()) return wave;
    wave.has_data = true;
    wave.data_size = load_u32le(bytes.data() + data + 4);
    wave.data_offset = data + 8;
    wave.data_present = std::min<size_t>(wave.data_size, bytes.size() - wave.data_offset);
    return wave;
}

std::string wave_problem(const WaveFile& wave) {
    if (!wave.has_format) return "no \"fmt \" record; it plays nothing";
    if (!wave.has_data) return "no \"data\" chunk; it plays nothing";
    if (wave.format.tag != 1) {
        return "format tag " + std::to_string(wave.format.tag) +
               " is not integer PCM; it plays as silence";
    }
    return {};
}

}  // namespace tarv
