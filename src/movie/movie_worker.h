// The decoding workers of a playing movie, one thread each for the picture
// and the sound. The picture's worker decodes the frames of a range,
// converts each to the placement's size and pushes it into the frame
// queue; the sound's worker decodes the sound of the range into the sound
// queue. Each then marks its queue finished. The player keeps the queues
// (and the video decoder, which it touches only while no worker runs);
// destroying a worker closes its queue (the stop signal) and joins the
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "movie/frame_queue.h"
#include "movie/movie_audio.h"
#include "movie/movie_input.h"
#include "movie/movie_video.h"
#include "movie/sound_queue.h"

namespace tarv {

struct FrameRange {
    int64_t from = 0;  // first frame number shown
    int64_t to = -1;   // last frame number shown, -1: to the end
};

class MovieWorker {
  public:
    // Starts decoding at the decoder's current position; frames before
    // range.from are decoded but not converted.
    MovieWorker(VideoDecoder& decoder, FrameQueue& queue, FrameRange range, int width, int height);
    ~MovieWorker();
    MovieWorker(const MovieWorker&) = delete;
    MovieWorker& operator=(const MovieWorker&) = delete;

  private:
    void run(VideoDecoder& decoder, FrameRange range, int width, int height);

    FrameQueue& queue_;
    std::thread thread_;
};

// Sound frames first..last - 1 (44100 a second from the movie's start;
// last -1: to the end of the sound).
struct SoundRange {
    int64_t first = 0;
    int64_t last = -1;
};

class SoundWorker {
  public:
    // Takes the container and its sound decoder (touched by the thread
    // alone from now on) and decodes the range into `queue`.
    SoundWorker(std::unique_ptr<MovieContainer> container, std::unique_ptr<SoundDecoder> decoder,
                SoundQueue& queue, SoundRange range);
    ~SoundWorker();
    SoundWorker(const SoundWorker&) = delete;
    SoundWorker& operator=(const SoundWorker&) = delete;

  private:
    void run(SoundRange range);

    std::unique_ptr<MovieContainer> container_;
    std::unique_ptr<SoundDecoder> decoder_;
    SoundQueue& queue_;
    std::thread thread_;  // last: starts once the rest is in place
};

}  // namespace tarv
