/*
 * Runs the decoding threads. MovieWorker pulls pictures from a VideoDecoder, keeps those inside
 * the frame range, converts each at the requested size into a buffer taken from the FrameQueue,
 * and pushes it. SoundWorker reads the sound decoder in chunks of up to 2048 stereo frames into
 * the SoundQueue. Each thread marks its queue finished when its input or range ends, but returns
 * without finishing once a push fails. The destructors close the queue first, which ends a blocked
 * push or the closed() check, and then join.
 */
#include "movie/movie_worker.h"

#include <algorithm>
#include <utility>

namespace tarv {

MovieWorker::MovieWorker(VideoDecoder& decoder, FrameQueue& queue, FrameRange range, int width,
                         int height)
    : queue_(queue) {
    // The lambda holds the decoder by reference, so the decoder must outlive the worker.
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
        // A frame at 400000 µs at 25 frames a second puts the end at 440000.
        end_us = picture.time_us + decoder.frame_us();
        if (!queue_.push(std::move(frame))) return;
    }
    queue_.finish(end_us);
}

SoundWorker::SoundWorker(std::unique_ptr<MovieContainer> container,
                         std::unique_ptr<SoundDecoder> decoder, SoundQueue& queue, SoundRange range)
    : container_(std::move(container)),
      decoder_(std::move(decoder)),
      queue_(queue),
      thread_([this, range] { run(range); }) {}

SoundWorker::~SoundWorker() {
    queue_.close();
    if (thread_.joinable()) thread_.join();
}

void SoundWorker::run(SoundRange range) {
    constexpr size_t kChunk = 2048;
    int16_t chunk[kChunk * 2];
    decoder_->start_at(range.first);
    int64_t at = range.first;
    while (!queue_.closed() && (range.last < 0 || at < range.last)) {
        // With last 5000 and at 4096, only 904 frames are asked for, so reading stops exactly at
        // the range end.
        const size_t want =
            range.last < 0 ? kChunk : size_t(std::min<int64_t>(int64_t(kChunk), range.last - at));
        const size_t got = decoder_->read(chunk, want);
        if (got > 0 && !queue_.push(chunk, got)) return;
        at += int64_t(got);
        // A short read means the sound has ended.
        if (got < want) break;
    }
    queue_.finish();
}

}  // namespace tarv
