// The decoding worker of a playing movie: one thread that decodes the
// frames of a range, converts each to the placement's size and pushes it
// into the frame queue, then marks the queue finished. The worker owns
// nothing: the player keeps the decoder and the queue and touches the
// decoder only while no worker runs. Destroying the worker closes the queue
// (the stop signal) and joins the thread.
#pragma once

#include <cstdint>
#include <thread>

#include "movie/frame_queue.h"
#include "movie/movie_video.h"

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

}  // namespace tarv
