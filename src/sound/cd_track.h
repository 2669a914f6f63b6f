// One ripped CD track (Ogg Vorbis, FLAC or WAVE, whatever the file holds)
// decoded with FFmpeg into 44100 Hz stereo 16-bit frames, a piece at a time
// as the stream asks: a long track is never held whole in memory. Mono
// plays on both sides at full level. A repeating track starts again from
// its first frame at its end.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "sound/media_stream.h"

struct AVFormatContext;
struct AVCodecContext;
struct SwrContext;
struct AVPacket;
struct AVFrame;

namespace tarv {

class CdTrackSource : public PcmSource {
  public:
    // The decoder for the file, or null when it holds no audio FFmpeg can decode.
    static std::unique_ptr<CdTrackSource> open(const std::filesystem::path& path, bool repeat);
    ~CdTrackSource() override;
    CdTrackSource(const CdTrackSource&) = delete;
    CdTrackSource& operator=(const CdTrackSource&) = delete;

    size_t read(int16_t* stereo, size_t frames) override;

  private:
    CdTrackSource() = default;
    bool decode_more();
    bool rewind();

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    bool repeat_ = false;
    bool input_done_ = false;       // every packet sent, the decoder flushed
    bool decoder_done_ = false;     // the decoder gave its last frame
    std::vector<int16_t> pending_;  // converted frames not yet read
    size_t pending_at_ = 0;         // samples of pending_ already read
    uint64_t frames_since_start_ = 0;
};

}  // namespace tarv
