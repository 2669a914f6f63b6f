// The sound of a movie, decoded as it is read into the mixer's format
// (44100 Hz, stereo, signed 16-bit). Frame numbers count from the start of
// the movie: sound that starts after the picture is preceded by silence.
#pragma once

#include <cstddef>
#include <cstdint>

#include "movie/movie_input.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace tarv {

class SoundDecoder {
  public:
    static constexpr int kRate = 44100;

    // Opens the decoder of the container's sound stream; the container must
    // outlive the decoder. ok() is false without a sound stream or when its
    // codec cannot be opened.
    explicit SoundDecoder(MovieContainer& container);
    ~SoundDecoder();
    SoundDecoder(const SoundDecoder&) = delete;
    SoundDecoder& operator=(const SoundDecoder&) = delete;

    bool ok() const;
    // Makes the first frame read frame `frame` of the sound (before any
    // read). Near the start the sound is decoded from its beginning and the
    // frames before are dropped, so the frames are those of a whole decode;
    // further in, the container is sought to a little before and the place
    // is taken from the timestamps.
    void start_at(int64_t frame);
    // Writes up to `frames` interleaved stereo frames; fewer only at the end
    // of the sound. Damaged packets are skipped.
    size_t read(int16_t* stereo, size_t frames);

  private:
    bool next_frame();
    bool start_converter();
    void place();
    bool refill_pending();
    size_t make(int16_t* stereo, size_t frames);
    int64_t start_pts() const;

    MovieContainer& container_;
    int stream_ = -1;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwrContext* converter_ = nullptr;
    int in_channels_ = 0, in_format_ = -1, in_rate_ = 0;  // what the converter takes
    int16_t* pending_ = nullptr;                          // converted frames not yet given out
    size_t pending_at_ = 0, pending_count_ = 0;
    bool packets_ended_ = false;  // the end of the packets was sent to the decoder
    bool flushing_ = false;       // the decoder is empty: the converter gives what it holds
    bool ended_ = false;
    bool sought_ = false;   // the container was sought for the first frame
    bool placed_ = false;   // the first decoded frame has set the place
    int64_t position_ = 0;  // frame number of the next frame made
    int64_t first_ = 0;     // frames before this one are dropped
    int64_t silence_ = 0;   // frames of silence still to give before the sound
};

}  // namespace tarv
