// Video decoding of one movie: pictures in presentation order, each with
// its frame number (its time multiplied by the frame rate) and its time,
// converted on request into 32-bit 0xAARRGGBB pixels at any size.
#pragma once

#include <cstdint>

#include "movie/movie_input.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace tarv {

struct VideoPicture {
    int64_t number = 0;   // frame number from the start of the stream
    int64_t time_us = 0;  // presentation time from the start of the stream
};

class VideoDecoder {
  public:
    // Opens the decoder of the container's video stream; the container must
    // outlive the decoder. ok() is false when it cannot be decoded.
    explicit VideoDecoder(MovieContainer& container);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    bool ok() const;
    int width() const { return width_; }
    int height() const { return height_; }
    double frame_rate() const { return rate_; }
    // Microseconds of one frame at the nominal rate.
    int64_t frame_us() const;
    // The time of frame `number` at the nominal rate.
    int64_t time_of(int64_t number) const;

    // Decodes the next picture; false at the end of the stream or on a
    // fault that leaves nothing more to decode.
    bool next(VideoPicture& picture);
    // After next() gave false: true when the picture is only not ready yet
    // (a decoder that plays on its own, the browser's video element on a
    // real clock, has not shown it); next() is then called again later.
    // FFmpeg's decoder never waits.
    bool pending() const { return pending_; }
    // Converts the picture last decoded into `pixels` (rows top-down,
    // `width` pixels a row), scaled to width x height.
    void convert(uint32_t* pixels, int width, int height);
    // Positions the stream so that the next pictures decoded include frame
    // `number` (decoding starts at the key frame before it).
    void seek_to(int64_t number);
    // The pictures are shown against a real clock: a decoder that can move
    // straight to any picture (the browser's) then gives the one due by the
    // time it is asked rather than every one in turn. FFmpeg's decodes
    // every picture either way.
    void follow_real_clock(bool on);

  private:
    MovieContainer& container_;
    int stream_ = -1;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int width_ = 0, height_ = 0;
    double rate_ = 25.0;
    int64_t start_pts_ = 0;
    // For pictures without a time of their own: the time of the first
    // packet read since opening or seeking, and the pictures since then.
    int64_t anchor_pts_ = 0;
    bool anchor_pending_ = true;
    int64_t counted_ = 0;
    bool draining_ = false;
    bool pending_ = false;
};

}  // namespace tarv
