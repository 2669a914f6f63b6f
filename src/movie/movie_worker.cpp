#include "movie/movie_worker.h"

#include <utility>

namespace tarv {

MovieWorker::MovieWorker(VideoDecoder& decoder, FrameQueue& queue, FrameRange range, int width,
                         int height)
    : queue_(queue) {
    thread_ =
        std::thread([this, &decoder, range, width, height] { run(decoder, range, width, height); });
}

MovieWorker::~MovieWorker() {
    queue_.close();
    if (thread_.joinable()) thread_.join();
}

void MovieWorker::run(VideoDecoder& decoder, FrameRange range, int width, int height) {
    // Without a frame in the range the movie ends where the range begins.
    int64_t end_us = decoder.time_of(range.from);
    const size_t pixels = size_t(width) * size_t(height);
    VideoPicture picture;
    while (!queue_.closed() && decoder.next(picture)) {
        if (picture.number < range.from) continue;
        if (range.to >= 0 && picture.number > range.to) break;
        MovieFrame frame{picture.number, picture.time_us, queue_.take_buffer()};
        frame.pixels.resize(pixels);
        decoder.convert(frame.pixels.data(), width, height);
        end_us = picture.time_us + decoder.frame_us();
        if (!queue_.push(std::move(frame))) return;
    }
    queue_.finish(end_us);
}

}  // namespace tarv
