// The decoding workers of the browser build, which has no threads: each
// gives its queue a step (one picture, or one piece of sound) that the
// script thread runs when it needs what a worker thread would have decoded
// by then. The steps do what the desktop's worker loops do, a turn at a time.
#include <algorithm>
#include <utility>

#include "movie/movie_worker.h"

namespace tarv {

MovieWorker::MovieWorker(VideoDecoder& decoder, FrameQueue& queue, FrameRange range, int width,
                         int height)
    : queue_(queue) {
    // Without a frame in the range the movie ends where the range begins.
    queue_.set_producer([this, &decoder, range, width, height,
                         end_us = decoder.time_of(range.from)]() mutable {
        VideoPicture picture;
        while (decoder.next(picture)) {
            if (picture.number < range.from) continue;
            if (range.to >= 0 && picture.number > range.to) break;
            MovieFrame frame{picture.number, picture.time_us, queue_.take_buffer()};
            frame.pixels.resize(size_t(width) * size_t(height));
            decoder.convert(frame.pixels.data(), width, height);
            end_us = picture.time_us + decoder.frame_us();
            queue_.push(std::move(frame));
            return;
        }
        if (decoder.pending()) return;  // asked again on the script thread's next pass
        queue_.finish(end_us);
    });
}

MovieWorker::~MovieWorker() {
    queue_.set_producer(nullptr);
    queue_.close();
}

SoundWorker::SoundWorker(std::unique_ptr<MovieContainer> container,
                         std::unique_ptr<SoundDecoder> decoder, SoundQueue& queue, SoundRange range)
    : container_(std::move(container)), decoder_(std::move(decoder)), queue_(queue) {
    decoder_->start_at(range.first);
    queue_.set_producer([this, at = range.first, last = range.last](size_t room) mutable {
        constexpr size_t kChunk = 2048;
        int16_t chunk[kChunk * 2];
        size_t want = std::min(kChunk, room);
        if (last >= 0) want = size_t(std::clamp<int64_t>(last - at, 0, int64_t(want)));
        const size_t got = want > 0 ? decoder_->read(chunk, want) : 0;
        if (got > 0) queue_.push(chunk, got);
        at += int64_t(got);
        if (got == 0 || got < want) queue_.finish();
    });
}

SoundWorker::~SoundWorker() {
    queue_.set_producer(nullptr);
    queue_.close();
}

}  // namespace tarv
