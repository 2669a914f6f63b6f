/*
 * Produces 16-bit little-endian PCM WAVE files, either streamed through WavWriter or built in
 * memory by encode_wav; both take their 44-byte header from wav_header. A WavWriter is driven as
 * open, any number of write calls, then close, which the destructor also runs. open writes a
 * header with zero sizes, write appends samples and counts their bytes, and close seeks back to
 * patch the two size fields. A failed write is remembered in good_ and reported by close.
 */
#include "common/wav_writer.h"

#include "common/bytes.h"

namespace tarv {

namespace {

// The 44-byte header of a PCM WAVE file with `data_bytes` of samples. Sizes
// beyond what the 32-bit fields hold are clamped.
std::vector<uint8_t> wav_header(uint64_t data_bytes, int rate, int channels) {
    // The RIFF size field holds 36 plus the data size, so the data size is capped at 2^32 - 1 - 36
    // to keep that sum within 32 bits.
    const uint32_t data32 =
        data_bytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : uint32_t(data_bytes);
    ByteWriter w;
    w.bytes("RIFF");
    w.u32le(36 + data32);
    w.bytes("WAVE");
    w.bytes("fmt ");
    w.u32le(16);
    w.u16le(1);  // PCM
    w.u16le(uint16_t(channels));
    w.u32le(uint32_t(rate));
    // Byte rate and block align for 16-bit samples; e.g. 44100 Hz stereo gives 176400 bytes per
    // second and 4-byte frames.
    w.u32le(uint32_t(rate) * uint32_t(channels) * 2);
    w.u16le(uint16_t(channels * 2));
    w.u16le(16);
    w.bytes("data");
    w.u32le(data32);
    return std::move(w.data());
}

}  // namespace

bool WavWriter::open(const std::filesystem::path& file, int rate, int channels) {
    close();
    // close() first finishes any file already open. Only channel counts from 1 to 8 are accepted.
    if (rate <= 0 || channels <= 0 || channels > 8) return false;
    file_ = std::fopen(file.c_str(), "wb");
    if (!file_) return false;
    channels_ = channels;
    data_bytes_ = 0;
    const auto header = wav_header(0, rate, channels);
    good_ = std::fwrite(header.data(), 1, header.size(), file_) == header.size();
    return good_;
}

bool WavWriter::write(const int16_t* samples, size_t frames) {
    if (!file_ || frames == 0) return file_ != nullptr;
    const size_t count = frames * size_t(channels_);
    std::vector<uint8_t> bytes(count * 2);
    // Samples are stored little-endian byte by byte, so the file is the same whatever the host's
    // byte order.
    for (size_t i = 0; i < count; ++i) store_u16le(&bytes[i * 2], uint16_t(samples[i]));
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) good_ = false;
    // Once a write fails, good_ stays false and close reports the failure.
    data_bytes_ += bytes.size();
    return good_;
}

bool WavWriter::close() {
    // Closing twice, or without an open, just returns the current status.
    if (!file_) return good_;
    const uint64_t limit = 0xFFFFFFFFull - 36;
    const uint32_t data32 = data_bytes_ > limit ? uint32_t(limit) : uint32_t(data_bytes_);
    uint8_t size_field[4];
    // The RIFF size sits at byte 4 and the data size at byte 40 of the header; both use the same
    // cap as wav_header.
    store_u32le(size_field, 36 + data32);
    if (std::fseek(file_, 4, SEEK_SET) != 0 || std::fwrite(size_field, 1, 4, file_) != 4)
        good_ = false;
    store_u32le(size_field, data32);
    if (std::fseek(file_, 40, SEEK_SET) != 0 || std::fwrite(size_field, 1, 4, file_) != 4)
        good_ = false;
    if (std::fclose(file_) != 0) good_ = false;
    file_ = nullptr;
    return good_;
}

std::vector<uint8_t> encode_wav(const int16_t* samples, size_t frames, int rate, int channels) {
    // Only the header's size fields are capped; the image itself holds every sample byte.
    const uint64_t bytes = uint64_t(frames) * uint64_t(channels) * 2;
    std::vector<uint8_t> out = wav_header(bytes, rate, channels);
    out.reserve(out.size() + bytes);
    for (size_t i = 0; i < frames * size_t(channels); ++i) {
        out.push_back(uint8_t(samples[i]));
        out.push_back(uint8_t(uint16_t(samples[i]) >> 8));
    }
    return out;
}

}  // namespace tarv
